/*
 * Turns the survey's sections into the pieces of one JSON document. BandJsonText writes a band's
 * object, its helpers appending to the JsonText they are handed; RecordingJson gives the text
 * around those objects, and ReportJsonEnd closes the document. A bracket opened in one piece may
 * be closed in another, so the pieces are valid JSON only when joined in order. Inside a piece, a
 * key is written just before the helper that supplies its value.
 */
#include "tools/k7/report/report_json.h"

#include "tools/k7/report/json_text.h"
#include "tools/k7/report/window_text.h"
#include "tools/k7/run/band_end_text.h"
#include "tools/k7/run/band_table.h"
#include "tools/k7/run/utc_time.h"
#include "tools/k7/run/valid_text.h"

namespace pyx::k7 {
namespace {

void Segments(JsonText& j, const BandInspection& seen, double rate, std::int64_t clockOffset,
              const BandFigures& f, bool windowed) {
  j.OpenArray();
  for (const BandSegment& s : seen.segments) {
    // Its part in the figures: within the window (all of it without one).
    SegmentUse use{s.number, windowed ? 0 : s.scans, 0};
    // A segment that the figures do not list keeps the default: no samples with a window, all of
    // them without one, and no Welch segments either way.
    for (const SegmentUse& u : f.segments) {
      if (u.number == s.number) use = u;
    }
    j.OpenObject();
    j.Key("number").Integer(s.number);
    j.Key("start").String(UtcIso(s.start + clockOffset));
    j.Key("samples").Integer(s.scans);
    j.Key("seconds").Number(static_cast<double>(s.scans) / rate);
    j.Key("samples_in_window").Integer(use.scans);
    j.Key("welch_segments").Integer(use.welchSegments);
    // With nperseg 1024, a segment with 500 samples in use is marked and one with 1024 is not. One
    // with none in use is not marked either: it lies outside the window rather than being short.
    j.Key("shorter_than_welch_segment")
        .Boolean(f.welch.nperseg > 0 && use.scans > 0 && use.scans < f.welch.nperseg);
    j.CloseObject();
  }
  j.CloseArray();
}

void Joins(JsonText& j, const BandInspection& seen) {
  j.OpenArray();
  for (const SegmentJoin& join : seen.joins) {
    j.OpenObject();
    j.Key("after_segment").Integer(join.before);
    j.Key("kind").String(join.gap() ? "gap" : "overlap");
    j.Key("samples").Integer(join.length());
    j.CloseObject();
  }
  j.CloseArray();
}

// `c` must be a valid index into both the health figures and the header's channels. The other
// lists may be shorter: units are then empty text, mains an empty array and the density null, so
// the object keeps the same keys.
void Channel(JsonText& j, const RecordingSection& r, const BandFigures& f, std::size_t c) {
  const ChannelHealth& h = f.health[c];
  j.OpenObject();
  j.Key("name").String(r.header.channels[c].Name());
  j.Key("units").String(c < f.valueUnits.size() ? f.valueUnits[c] : "");
  j.Key("samples").Integer(h.samples);
  j.Key("saturated").Integer(h.saturated);
  j.Key("longest_flat").Integer(h.longestFlatRun);
  j.Key("mean").Number(h.mean);
  j.Key("rms").Number(h.rms);
  j.Key("drift_per_hour").Number(h.drift);
  j.Key("mains").OpenArray();
  if (c < f.mains.size()) {
    for (const MainsLevel& m : f.mains[c]) {
      j.OpenObject();
      j.Key("frequency").Number(m.frequency);
      j.Key("level").Number(m.level);
      j.CloseObject();
    }
  }
  j.CloseArray();
  j.Key("psd").OpenObject();
  // The band's frequencies are repeated for each channel, so each psd object can be read by
  // itself.
  j.Key("frequency").Numbers(f.frequencies);
  j.Key("density");
  if (c < f.densities.size()) {
    j.Numbers(f.densities[c].density);
  } else {
    j.Null();
  }
  j.Key("units").String(c < f.densities.size() ? f.densities[c].unit : "");
  j.CloseObject();
  j.CloseObject();
}

} // namespace

std::string BandJsonText(const RecordingSection& r, const BandSection& b, std::int64_t clockOffset,
                         bool windowed) {
  // Takes the place of figures the band does not have, so that the code below needs no second
  // path; segments, joins and the end still come from the inspection. It is static because `f`
  // refers to it.
  static const BandFigures kNone;
  const BandFigures& f = b.figures ? *b.figures : kNone;
  const double rate = Band(b.band).rate;
  JsonText j;
  j.OpenObject();
  j.Key("band").Integer(b.band);
  j.Key("rate").Number(rate);
  j.Key("end").String(ValidText(DescribeEnd(b.inspected().report)));
  j.Key("segments");
  Segments(j, b.inspected(), rate, clockOffset, f, windowed);
  j.Key("joins");
  Joins(j, b.inspected());
  j.Key("welch").OpenObject();
  j.Key("window").String("hann");
  j.Key("nperseg").Integer(f.welch.nperseg);
  j.Key("noverlap").Integer(f.welch.noverlap);
  j.Key("welch_segments").Integer(f.welchSegments);
  j.CloseObject();
  j.Key("channels").OpenArray();
  // Bounded by both lists, which is what Channel relies on when it indexes them with `c`.
  for (std::size_t c = 0; c < f.health.size() && c < r.header.channels.size(); ++c)
    Channel(j, r, f, c);
  j.CloseArray();
  j.Key("coherence").OpenArray();
  for (std::size_t p = 0; p < b.pairs.size() && p < f.coherences.size(); ++p) {
    j.OpenObject();
    j.Key("pair").OpenArray().String(b.pairs[p][0]).String(b.pairs[p][1]).CloseArray();
    j.Key("frequency").Numbers(f.frequencies);
    j.Key("value").Numbers(f.coherences[p]);
    j.CloseObject();
  }
  j.CloseArray();
  j.CloseObject();
  return j.Take();
}

RecordingJsonParts RecordingJson(const RecordingSection& r, std::int64_t clockOffset) {
  JsonText j;
  j.OpenObject();
  j.Key("path").String(ValidText(r.path));
  j.Key("station").String(r.station);
  j.Key("page").String(r.page);
  j.Key("skipped");
  // A skipped recording's object is closed here, and the empty tail tells the writer that no bands
  // follow. The header and position are not touched for it.
  if (!r.skip.empty()) {
    j.String(ValidText(r.skip));
    j.CloseObject();
    return {j.Take(), ""};
  }
  j.Null();
  j.Key("line").String(r.line);
  j.Key("start").String(UtcIso(r.header.start.seconds + clockOffset));
  if (r.position) {
    j.Key("position").OpenObject();
    j.Key("latitude").Number(r.position->latitude);
    j.Key("longitude").Number(r.position->longitude);
    j.Key("elevation").Number(r.position->elevation);
    j.Key("site");
    if (r.position->site) {
      j.String(ValidText(*r.position->site));
    } else {
      j.Null();
    }
    j.CloseObject();
  }
  j.Key("bands");
  // The band array's bracket is added by hand because the array stays open across pieces: the head
  // ends in "bands":[ and the tail closes first the array, then the recording's object.
  return {j.Take() + "[", "]}"};
}

std::string ReportJsonEnd(const std::vector<RecordingSection>& survey,
                          const std::vector<SuspectChannel>& suspects, const TimeWindow& window) {
  JsonText w;
  w.OpenObject().Key("start");
  // A bound equal to a default TimeWindow's counts as not given and becomes null; start and end
  // are judged separately.
  if (window.start != TimeWindow().start) {
    w.String(WindowTimeText(window.start));
  } else {
    w.Null();
  }
  w.Key("end");
  if (window.end != TimeWindow().end) {
    w.String(WindowTimeText(window.end));
  } else {
    w.Null();
  }
  w.CloseObject();
  JsonText j;
  j.OpenArray();
  for (const SuspectChannel& s : suspects) {
    j.OpenObject();
    // The index into `survey`, which is also the place in the document's recordings array as long
    // as the objects are written in survey order.
    j.Key("recording").Integer(static_cast<std::int64_t>(s.recording));
    j.Key("station").String(survey[s.recording].station);
    j.Key("band").Integer(s.band);
    j.Key("channel").String(s.channel);
    j.Key("reasons").OpenArray();
    for (const std::string& reason : s.reasons)
      j.String(reason);
    j.CloseArray();
    j.Key("details").OpenArray();
    for (const std::string& detail : s.details)
      j.String(detail);
    j.CloseArray();
    j.CloseObject();
  }
  j.CloseArray();
  // Joined by hand because the text begins in the middle of the document: the first bracket closes
  // the array that kReportJsonStart opened.
  return "],\"window\":" + w.Take() + ",\"suspect_channels\":" + j.Take() + "}\n";
}

} // namespace pyx::k7
