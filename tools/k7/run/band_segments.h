// The segments of one band as k7 places its samples in time, and what lies between two
// consecutive segments. A band's first segment starts at the recording's start T, every later
// one at its segment mark's time, T + r (r the position of the boundary record that opens it, in
// whole seconds); the samples of a segment follow its start at the band's rate. Where the
// records before a mark do not fill the seconds up to it, a gap lies between the two segments;
// where they run past it, the two overlap. With records of one second neither happens.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/k7/run/recording_run.h"
#include "tools/k7/run/recording_start.h"

namespace pyx::k7 {

struct BandSegment {
  int number = 0;          // 1, 2, ... in the band
  std::int64_t record = 0; // 1-based: the band file's record that opens it
  std::int64_t start = 0;  // seconds since 1970-01-01 00:00:00
  std::int64_t scans = 0;  // samples per channel
  std::int32_t flag = 0;   // the segment flag of the record that opens it, 0 or 1
};

// An instant on a band's sample grid: `sample` samples (0 to rate - 1) after a whole second.
struct SampleTime {
  std::int64_t second = 0;
  std::int64_t sample = 0;
};

// A time in microseconds since 1970 as an instant on the grid of a microsecond's rate
// (kMicrosPerSecond): its whole second (rounded down, before 1970 too) and the microseconds after.
SampleTime MicrosecondTime(std::int64_t micros);

// A gap (samples > 0) or an overlap (samples < 0) between segment `before` and the next one.
// A gap runs from the end of `before` to the start of the next; an overlap from the start of the
// next to the end of `before`.
struct SegmentJoin {
  int before = 0;
  std::int64_t record = 0; // the record that opens segment before + 1
  std::int64_t samples = 0;
  SampleTime from;
  SampleTime to;

  bool gap() const { return samples > 0; }
  std::int64_t length() const { return samples < 0 ? -samples : samples; }
};

// The segments of a band that delivered `records` records and `scans` scans, with its marks as
// they came (each with the scans delivered before it), the recording's start T (which dates the
// marks' 32-bit seconds) and the segment flag of the band's first record. A later segment's flag
// is its mark's, which carries its boundary record's; the first one's is its record's own, as the
// host receives no mark for band 1's first record (the registration stands for it) and a mark of
// flag 0 for another band's first record of nominal length.
std::vector<BandSegment> BandSegments(const std::vector<SegmentMark>& marks,
                                      const RecordingStart& start, std::int64_t records,
                                      std::int64_t scans, std::int32_t firstFlag);

// Every gap and overlap between consecutive segments, in order; segments that touch give none.
std::vector<SegmentJoin> SegmentJoins(const std::vector<BandSegment>& segments, std::int64_t rate);

// Where a segment ends: its start and its scans at the rate.
SampleTime SegmentEnd(const BandSegment& segment, std::int64_t rate);

// How many gaps and overlaps, and their samples in all.
struct JoinTally {
  int gaps = 0;
  int overlaps = 0;
  std::int64_t gapSamples = 0;
  std::int64_t overlapSamples = 0;
};
JoinTally TallyJoins(const std::vector<SegmentJoin>& joins);

// A tally in a few words without a comma, for a report line or a CSV field: "no gap, no
// overlap" reads "no gap; no overlap", else e.g. "1 gap of 7.2 s; 2 overlaps of 30 s in all".
std::string TallyText(const JoinTally& tally, std::int64_t rate);

// Seconds of `samples` at `rate` with at most nine decimals, trailing zeros removed: "7.2", "30".
std::string SampleSeconds(std::int64_t samples, std::int64_t rate);

// UTC texts of an instant moved by `offset` seconds: "2019-05-12 10:30:00.8 UTC" and
// "2019-05-12T10:30:00.8Z" (no decimals on a whole second).
std::string SampleTimeText(const SampleTime& t, std::int64_t rate, std::int64_t offset);
std::string SampleTimeIso(const SampleTime& t, std::int64_t rate, std::int64_t offset);

} // namespace pyx::k7
