#include "tools/k7/report/report_json.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "tools/k7/run/band_end_text.h"
#include "tools/k7/run/band_table.h"
#include "tools/k7/run/utc_time.h"
#include "tools/k7/run/valid_text.h"

namespace pyx::k7 {
namespace {

using Json = nlohmann::json;

Json Number(double v) {
  return std::isfinite(v) ? Json(v) : Json(nullptr);
}

Json Numbers(const std::vector<double>& values) {
  Json a = Json::array();
  for (const double v : values)
    a.push_back(Number(v));
  return a;
}

Json Segments(const BandInspection& seen, double rate, std::int64_t clockOffset,
              const BandFigures& f) {
  Json list = Json::array();
  for (const BandSegment& s : seen.segments) {
    std::int64_t welch = 0;
    for (const SegmentUse& u : f.segments) {
      if (u.number == s.number) welch = u.welchSegments;
    }
    list.push_back(
        {{"number", s.number},
         {"start", UtcIso(s.start + clockOffset)},
         {"samples", s.scans},
         {"seconds", static_cast<double>(s.scans) / rate},
         {"welch_segments", welch},
         {"shorter_than_welch_segment", f.welch.nperseg > 0 && s.scans < f.welch.nperseg}});
  }
  return list;
}

Json Joins(const BandInspection& seen) {
  Json list = Json::array();
  for (const SegmentJoin& j : seen.joins) {
    list.push_back({{"after_segment", j.before},
                    {"kind", j.gap() ? "gap" : "overlap"},
                    {"samples", j.length()}});
  }
  return list;
}

Json BandJson(const RecordingSection& r, const BandSection& b, std::int64_t clockOffset) {
  const BandFigures& f = b.figures;
  const double rate = Band(b.band).rate;
  Json band = {{"band", b.band},
               {"rate", rate},
               {"end", ValidText(DescribeEnd(b.inspected().report))},
               {"segments", Segments(b.inspected(), rate, clockOffset, f)},
               {"joins", Joins(b.inspected())},
               {"welch",
                {{"window", "hann"},
                 {"nperseg", f.welch.nperseg},
                 {"noverlap", f.welch.noverlap},
                 {"welch_segments", f.welchSegments}}}};
  Json channels = Json::array();
  for (std::size_t c = 0; c < f.health.size() && c < r.header.channels.size(); ++c) {
    const ChannelHealth& h = f.health[c];
    Json mains = Json::array();
    if (c < f.mains.size()) {
      for (const MainsLevel& m : f.mains[c])
        mains.push_back({{"frequency", m.frequency}, {"level", Number(m.level)}});
    }
    Json psd = {{"frequency", Numbers(f.frequencies)},
                {"density", c < f.densities.size() ? Numbers(f.densities[c].density) : Json()},
                {"units", c < f.densities.size() ? f.densities[c].unit : ""}};
    channels.push_back({{"name", r.header.channels[c].Name()},
                        {"units", c < f.valueUnits.size() ? f.valueUnits[c] : ""},
                        {"samples", h.samples},
                        {"saturated", h.saturated},
                        {"longest_flat", h.longestFlatRun},
                        {"mean", Number(h.mean)},
                        {"rms", Number(h.rms)},
                        {"drift_per_hour", Number(h.drift)},
                        {"mains", mains},
                        {"psd", psd}});
  }
  band["channels"] = channels;
  Json coherence = Json::array();
  for (std::size_t p = 0; p < b.pairs.size() && p < f.coherences.size(); ++p) {
    coherence.push_back({{"pair", {b.pairs[p][0], b.pairs[p][1]}},
                         {"frequency", Numbers(f.frequencies)},
                         {"value", Numbers(f.coherences[p])}});
  }
  band["coherence"] = coherence;
  return band;
}

} // namespace

std::string ReportJson(const std::vector<RecordingSection>& survey,
                       const std::vector<SuspectChannel>& suspects, std::int64_t clockOffset) {
  Json recordings = Json::array();
  for (const RecordingSection& r : survey) {
    Json one = {{"path", ValidText(r.path)},
                {"station", r.station},
                {"page", r.page},
                {"skipped", r.skip.empty() ? Json(nullptr) : Json(ValidText(r.skip))}};
    if (r.skip.empty()) {
      one["line"] = r.line;
      one["start"] = UtcIso(r.header.start.seconds + clockOffset);
      Json bands = Json::array();
      for (const BandSection& b : r.bands)
        bands.push_back(BandJson(r, b, clockOffset));
      one["bands"] = bands;
      if (r.position) {
        one["position"] = {
            {"latitude", r.position->latitude},
            {"longitude", r.position->longitude},
            {"elevation", r.position->elevation},
            {"site", r.position->site ? Json(ValidText(*r.position->site)) : Json(nullptr)}};
      }
    }
    recordings.push_back(one);
  }
  Json wrong = Json::array();
  for (const SuspectChannel& s : suspects) {
    wrong.push_back({{"recording", s.recording},
                     {"station", survey[s.recording].station},
                     {"band", s.band},
                     {"channel", s.channel},
                     {"reasons", s.reasons},
                     {"details", s.details}});
  }
  const Json document = {{"recordings", recordings}, {"suspect_channels", wrong}};
  return document.dump() + "\n";
}

} // namespace pyx::k7
