#include "tools/k7/export/formats/day_file_merge.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "tools/k7/run/sample_times.h"

namespace pyx::k7 {
namespace {

bool SameStream(const StreamCodes& a, const StreamCodes& b) {
  return a.network == b.network && a.station == b.station && a.location == b.location &&
         a.channel == b.channel;
}

bool OneOf(const StreamCodes& codes, const BandCoverage& own) {
  return std::any_of(own.streams.begin(), own.streams.end(),
                     [&](const StreamCodes& s) { return SameStream(s, codes); });
}

// Whether the record is one the band's export writes: of one of its streams, at its rate, its
// samples within one of its spans. `slack` allows for the rounding of the record's times to the
// microsecond (its start as the writer set it, its end as libmseed reckons it).
bool Owned(const MiniSeedRecordSpan& r, const BandCoverage& own, std::int64_t slack) {
  if (!OneOf(r.codes, own)) return false;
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

// The times a run of records covers, as spans: a record that starts no later than a sample's
// interval after the span before it ends lengthens it.
class Spans {
public:
  explicit Spans(std::int64_t step) : step_(step) {}
  void Add(std::int64_t first, std::int64_t last) {
    if (!spans_.empty() && first >= spans_.back().first && first <= spans_.back().last + step_) {
      spans_.back().last = std::max(spans_.back().last, last);
    } else {
      spans_.push_back({first, last});
    }
  }
  const std::vector<BandCoverage::Span>& spans() const { return spans_; }

private:
  std::int64_t step_;
  std::vector<BandCoverage::Span> spans_;
};

// Where the spans of `a` and `b` share samples, as spans in time order, those that touch joined.
std::vector<BandCoverage::Span> Shared(const std::vector<BandCoverage::Span>& a,
                                       const std::vector<BandCoverage::Span>& b) {
  std::vector<BandCoverage::Span> shared;
  for (const BandCoverage::Span& x : a) {
    for (const BandCoverage::Span& y : b) {
      const std::int64_t first = std::max(x.first, y.first);
      const std::int64_t last = std::min(x.last, y.last);
      if (first <= last) shared.push_back({first, last});
    }
  }
  std::sort(
      shared.begin(), shared.end(),
      [](const BandCoverage::Span& p, const BandCoverage::Span& q) { return p.first < q.first; });
  std::vector<BandCoverage::Span> joined;
  for (const BandCoverage::Span& s : shared) {
    if (!joined.empty() && s.first <= joined.back().last) {
      joined.back().last = std::max(joined.back().last, s.last);
    } else {
      joined.push_back(s);
    }
  }
  return joined;
}

// The time of the sample nearest `micros` of a stream at `rate` whose samples fall on whole
// seconds (as every band's do: its segments start on whole seconds, at a whole rate), so that an
// overlap is told by the times of its first and last samples, whatever the rounding of the
// records' times to the microsecond.
std::int64_t NearestSampleTime(std::int64_t micros, std::int64_t rate) {
  const std::int64_t second = micros / kMicrosPerSecond - (micros % kMicrosPerSecond < 0 ? 1 : 0);
  const std::int64_t within = micros - second * kMicrosPerSecond;
  const std::int64_t sample = (2 * within * rate + kMicrosPerSecond) / (2 * kMicrosPerSecond);
  return second * kMicrosPerSecond + SampleMicros(0, sample, rate);
}

} // namespace

std::string StreamName(const StreamCodes& c) {
  return c.network + "." + c.station + "." + c.location + "." + c.channel;
}

std::string MicrosText(std::int64_t micros) {
  return SampleTimeText(MicrosecondTime(micros), kMicrosPerSecond, 0);
}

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

bool MergeDayFile(const DayFileMerge& merge, OutputFile& into, DayFileMergeResult& result) {
  const BandCoverage& own = *merge.own;
  const std::int64_t rate = std::max<std::int64_t>(own.rate, 1);
  const std::int64_t slack = kMicrosPerSecond / (2 * rate) + 1;
  const std::int64_t step = (kMicrosPerSecond + rate - 1) / rate + 1;
  MiniSeedRecordReader there;
  MiniSeedRecordReader added;
  if (!there.Open(merge.there)) {
    result.problem = "cannot be read as miniSEED (" + there.problem() + ")";
    return false;
  }
  if (!added.Open(merge.added)) {
    result.problem = "cannot be merged: its records cannot be read back (" + added.problem() + ")";
    return false;
  }
  RecordOrigins::Cursor origins(merge.origins);
  bool thereHas = there.Next();
  bool addedHas = added.Next();
  std::uint32_t thereOrigin = thereHas ? origins.Next() : 0;
  bool any = thereHas;
  // The times the recording's records cover, and those of the other writers' records of its
  // streams, by writer.
  Spans mine(step);
  std::map<std::uint32_t, Spans> others;
  std::optional<StreamCodes> stream;
  while (thereHas || addedHas) {
    if (thereHas && (!addedHas || there.span().first <= added.span().first)) {
      const MiniSeedRecordSpan& r = there.span();
      if (thereOrigin == 0 && Owned(r, own, slack)) {
        if (!merge.replaceOwn) {
          if (!result.alreadyThere) {
            result.alreadyThere = r;
          } else if (SameStream(r.codes, result.alreadyThere->codes)) {
            result.alreadyThere->first = std::min(result.alreadyThere->first, r.first);
            result.alreadyThere->last = std::max(result.alreadyThere->last, r.last);
          }
        }
      } else {
        into.Write(there.bytes(), there.length());
        result.origins.Add(thereOrigin);
        if (OneOf(r.codes, own)) {
          others.try_emplace(thereOrigin, step).first->second.Add(r.first, r.last);
          if (!stream) stream = r.codes;
        }
      }
      thereHas = there.Next();
      if (thereHas) thereOrigin = origins.Next();
    } else {
      const MiniSeedRecordSpan& r = added.span();
      into.Write(added.bytes(), added.length());
      result.origins.Add(merge.adder);
      mine.Add(r.first, r.last);
      stream = r.codes;
      addedHas = added.Next();
    }
  }
  if (!there.problem().empty()) {
    result.problem = "cannot be read as miniSEED (" + there.problem() + ")";
    return false;
  }
  if (!any) {
    result.problem = "holds no miniSEED record";
    return false;
  }
  if (!added.problem().empty()) {
    result.problem = "cannot be merged: its records cannot be read back (" + added.problem() + ")";
    return false;
  }
  if (result.alreadyThere) return false;
  for (const auto& [origin, spans] : others) {
    for (const BandCoverage::Span& s : Shared(spans.spans(), mine.spans()))
      result.overlaps.push_back({origin, stream.value_or(StreamCodes{}),
                                 NearestSampleTime(s.first, rate),
                                 NearestSampleTime(s.last, rate)});
  }
  return true;
}

} // namespace pyx::k7
