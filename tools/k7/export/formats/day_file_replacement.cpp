#include "tools/k7/export/formats/day_file_replacement.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "tools/k7/export/formats/mseed_reader.h"
#include "tools/k7/run/sample_times.h"

namespace pyx::k7 {
namespace {

bool SameStream(const StreamCodes& a, const StreamCodes& b) {
  return a.network == b.network && a.station == b.station && a.location == b.location &&
         a.channel == b.channel;
}

std::string StreamName(const StreamCodes& c) {
  return c.network + "." + c.station + "." + c.location + "." + c.channel;
}

// "2019-05-12 10:30:02.933333 UTC" of a time in microseconds.
std::string MicrosText(std::int64_t micros) {
  std::int64_t second = micros / kMicrosPerSecond;
  std::int64_t rest = micros % kMicrosPerSecond;
  if (rest < 0) {
    rest += kMicrosPerSecond;
    --second;
  }
  return SampleTimeText({second, rest}, kMicrosPerSecond, 0);
}

// Whether the record is one the band's export writes: of one of its streams, at its rate, its
// samples within one of its spans. `slack` allows for the rounding of the record's times to the
// microsecond (its start as the writer set it, its end as libmseed reckons it).
bool Owned(const MiniSeedRecordSpan& r, const BandCoverage& own, std::int64_t slack) {
  if (std::none_of(own.streams.begin(), own.streams.end(),
                   [&](const StreamCodes& s) { return SameStream(s, r.codes); })) {
    return false;
  }
  const auto rate = static_cast<double>(own.rate);
  if (!(std::fabs(r.rate - rate) <= rate * 1e-9)) return false;
  // The last span that starts no later than the record.
  const auto after =
      std::upper_bound(own.spans.begin(), own.spans.end(), r.first + slack,
                       [](std::int64_t t, const BandCoverage::Span& s) { return t < s.first; });
  if (after == own.spans.begin()) return false;
  const BandCoverage::Span& span = *std::prev(after);
  return r.first >= span.first - slack && r.last <= span.last + slack;
}

} // namespace

BandCoverage CoverageOf(std::vector<StreamCodes> streams, const std::vector<BandSegment>& segments,
                        std::int64_t rate, std::int64_t offset) {
  BandCoverage c;
  c.streams = std::move(streams);
  c.rate = rate;
  std::vector<BandCoverage::Span> spans;
  for (const BandSegment& s : segments) {
    if (s.scans <= 0) continue;
    const std::int64_t start = (s.start + offset) * kMicrosPerSecond;
    spans.push_back({start, SampleMicros(start, s.scans - 1, rate)});
  }
  std::sort(
      spans.begin(), spans.end(),
      [](const BandCoverage::Span& a, const BandCoverage::Span& b) { return a.first < b.first; });
  // Spans that overlap, or where one starts a sample's interval or less after the other ends,
  // become one.
  const std::int64_t step = (kMicrosPerSecond + rate - 1) / rate;
  for (const BandCoverage::Span& s : spans) {
    if (!c.spans.empty() && s.first <= c.spans.back().last + step) {
      c.spans.back().last = std::max(c.spans.back().last, s.last);
    } else {
      c.spans.push_back(s);
    }
  }
  return c;
}

std::string ForeignDayFile(const std::string& path, const BandCoverage& own) {
  const std::int64_t slack = kMicrosPerSecond / (2 * std::max<std::int64_t>(own.rate, 1)) + 1;
  bool any = false;
  // The first record that is not the band's, and the span of its stream's records that are not.
  std::optional<MiniSeedRecordSpan> foreign;
  const auto visit = [&](const MiniSeedRecordSpan& r) {
    any = true;
    if (Owned(r, own, slack)) return;
    if (!foreign) {
      foreign = r;
      return;
    }
    if (!SameStream(r.codes, foreign->codes)) return;
    foreign->first = std::min(foreign->first, r.first);
    foreign->last = std::max(foreign->last, r.last);
  };
  std::string problem;
  if (!ReadMiniSeedRecords(path, visit, problem)) {
    return "cannot be read as miniSEED (" + problem + ")";
  }
  if (foreign) {
    return "holds records of another recording (" + StreamName(foreign->codes) + " from " +
           MicrosText(foreign->first) + " to " + MicrosText(foreign->last) + ")";
  }
  if (!any) return "holds no miniSEED record";
  return "";
}

} // namespace pyx::k7
