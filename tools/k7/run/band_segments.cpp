/*
 * Places a band's samples in time and describes what lies between its segments. BandSegments cuts
 * the band at its marks, SegmentJoins compares each segment's end with the next one's start, and
 * TallyJoins sums the result for TallyText. All positions are whole seconds plus a count of
 * samples, so the arithmetic is exact; rounding comes in only when SampleSeconds writes decimals.
 */
#include "tools/k7/run/band_segments.h"

#include <cstdio>

#include "tools/k7/run/sample_times.h"
#include "tools/k7/run/utc_time.h"

namespace pyx::k7 {

// Marks must come in file order, as their scan counts are running totals. With marks at records 0
// and 5, the second after 75 scans, and 120 scans in all, the segments hold 75 and 45.
std::vector<BandSegment> BandSegments(const std::vector<SegmentMark>& marks,
                                      const RecordingStart& start, std::int64_t records,
                                      std::int64_t scans, std::int32_t firstFlag) {
  std::vector<BandSegment> segments;
  if (records <= 0) return segments;
  BandSegment current{1, 1, start.seconds, 0, firstFlag};
  std::int64_t scansBefore = 0;
  for (const SegmentMark& m : marks) {
    // Marks count records from 0, segments from 1.
    const std::int64_t record = static_cast<std::int64_t>(m.record) + 1;
    // A mark before any record of the segment it would close gives that segment its start (the
    // mark at a band's first record, at T).
    if (record == current.record) {
      current.start = start.Of(m.seconds);
      continue;
    }
    current.scans = m.scansBefore - scansBefore;
    segments.push_back(current);
    current = {current.number + 1, record, start.Of(m.seconds), 0, m.flag};
    scansBefore = m.scansBefore;
  }
  current.scans = scans - scansBefore;
  segments.push_back(current);
  return segments;
}

namespace {

// Division truncates toward zero, so a negative remainder is moved up by one second's samples to
// stay within 0 to rate - 1. At(100, -5, 4) starts with -1 and -1 and ends as second 98, sample 3,
// which is 98.75.
SampleTime At(std::int64_t second, std::int64_t samples, std::int64_t rate) {
  std::int64_t whole = samples / rate;
  std::int64_t rest = samples % rate;
  if (rest < 0) {
    rest += rate;
    --whole;
  }
  return {second + whole, rest};
}

} // namespace

SampleTime SegmentEnd(const BandSegment& segment, std::int64_t rate) {
  return At(segment.start, segment.scans, rate);
}

std::vector<SegmentJoin> SegmentJoins(const std::vector<BandSegment>& segments, std::int64_t rate) {
  std::vector<SegmentJoin> joins;
  for (std::size_t i = 1; i < segments.size(); ++i) {
    const BandSegment& a = segments[i - 1];
    const BandSegment& b = segments[i];
    // Samples from the end of a to the start of b, on a's sample grid (rates are whole numbers).
    const std::int64_t samples = (b.start - a.start) * rate - a.scans;
    if (samples == 0) continue;
    SegmentJoin j;
    j.before = a.number;
    j.record = b.record;
    j.samples = samples;
    const SampleTime end = SegmentEnd(a, rate);
    const SampleTime next{b.start, 0};
    // Ordered so that `from` is the earlier instant in both cases.
    j.from = samples > 0 ? end : next;
    j.to = samples > 0 ? next : end;
    joins.push_back(j);
  }
  return joins;
}

JoinTally TallyJoins(const std::vector<SegmentJoin>& joins) {
  JoinTally t;
  for (const SegmentJoin& j : joins) {
    if (j.gap()) {
      ++t.gaps;
      t.gapSamples += j.length();
    } else {
      ++t.overlaps;
      t.overlapSamples += j.length();
    }
  }
  return t;
}

// 108 samples at 15 per second are 7 s and 3 samples, or 0.2 s, which gives "7.2". Negative counts
// are written as their positive text with a minus sign.
std::string SampleSeconds(std::int64_t samples, std::int64_t rate) {
  if (samples < 0) return "-" + SampleSeconds(-samples, rate);
  const SampleTime t = At(0, samples, rate);
  std::string s = std::to_string(t.second);
  if (t.sample == 0) return s;
  // The nanoseconds of the rest, rounded to the nearest; below one second they stay below it.
  const std::int64_t nanos = RestNanos(t.sample, rate);
  char frac[32];
  std::snprintf(frac, sizeof frac, ".%09lld", static_cast<long long>(nanos));
  std::string f = frac;
  // The point stops this loop, so it can't empty the string; a rest that rounds to no nanoseconds
  // leaves just "." and is dropped.
  while (f.back() == '0')
    f.pop_back();
  return f == "." ? s : s + f;
}

namespace {

std::string Count(int n, const char* one, const char* many) {
  return n == 0 ? std::string("no ") + one : std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string Part(int n, std::int64_t samples, std::int64_t rate, const char* one,
                 const char* many) {
  std::string s = Count(n, one, many);
  if (n > 0) s += " of " + SampleSeconds(samples, rate) + " s" + (n > 1 ? " in all" : "");
  return s;
}

// The fraction of a second of `t` as ".8", or nothing on a whole second.
std::string Fraction(const SampleTime& t, std::int64_t rate) {
  // The sample is below the rate, so the text is "0" or "0.8", and cutting at the point leaves
  // just the decimals.
  const std::string s = SampleSeconds(t.sample, rate);
  const std::size_t dot = s.find('.');
  return dot == std::string::npos ? std::string() : s.substr(dot);
}

} // namespace

std::string TallyText(const JoinTally& tally, std::int64_t rate) {
  return Part(tally.gaps, tally.gapSamples, rate, "gap", "gaps") + "; " +
         Part(tally.overlaps, tally.overlapSamples, rate, "overlap", "overlaps");
}

std::string SampleTimeText(const SampleTime& t, std::int64_t rate, std::int64_t offset) {
  const std::string whole = UtcText(t.second + offset); // "... 10:30:00 UTC"
  // Takes off the four characters of " UTC" so that the fraction can follow the seconds directly.
  return whole.substr(0, whole.size() - 4) + Fraction(t, rate) + " UTC";
}

SampleTime MicrosecondTime(std::int64_t micros) {
  std::int64_t second = micros / kMicrosPerSecond;
  std::int64_t rest = micros % kMicrosPerSecond;
  // Rounds down before 1970 too: -1 microsecond becomes second -1 with 999999 microseconds after
  // it.
  if (rest < 0) {
    rest += kMicrosPerSecond;
    --second;
  }
  return {second, rest};
}

std::string SampleTimeIso(const SampleTime& t, std::int64_t rate, std::int64_t offset) {
  const std::string whole = UtcIso(t.second + offset); // "...T10:30:00Z"
  return whole.substr(0, whole.size() - 1) + Fraction(t, rate) + "Z";
}

} // namespace pyx::k7
