/*
 * Builds the report's HTML pages as strings: IndexPage for the whole survey, StationPage for the
 * recordings that share one page. Small helpers format numbers and cells, and the section builders
 * put them into tables or hand series of points to the SVG figures. Suspect channels appear on
 * both kinds of page, and the index links to them by the ids that BandPart gives its sections, so
 * the two must be changed together. Recordings are known by their index in the survey, which must
 * therefore be the same list in the same order for both.
 */
#include "tools/k7/report/report_pages.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "tools/k7/report/markup_text.h"
#include "tools/k7/report/plotted_points.h"
#include "tools/k7/report/svg_figures.h"
#include "tools/k7/run/band_end_text.h"
#include "tools/k7/run/band_table.h"
#include "tools/k7/run/rate_text.h"
#include "tools/k7/run/utc_time.h"

namespace pyx::k7 {
namespace {

// Written into each page's head, so a page needs no style file beside it. In print the navigation
// is hidden, and bands, figures and tables are kept from splitting across sheets where they fit.
const char* const kStyle =
    "body{font-family:sans-serif;margin:1.5em;color:#111}"
    "table{border-collapse:collapse;margin:.5em 0}"
    "td,th{border:1px solid #bbb;padding:2px 6px;font-size:90%;text-align:left}"
    "svg.figure{display:block;margin:.5em 0;font-size:11px;max-width:100%;height:auto}"
    "section.band{border-top:1px solid #ccc;margin-top:1em}"
    ".note{color:#a40}"
    "@media print{body{margin:0}a{color:inherit;text-decoration:none}"
    "section.band,svg.figure,table{break-inside:avoid}nav{display:none}}";

// Opens the html and body elements, which the page functions close at their end. The title is
// escaped here, so callers pass it as plain text.
std::string Head(const std::string& title) {
  return "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
         "<meta name=\"viewport\" content=\"width=device-width\">"
         "<title>" +
         Markup(title) + "</title><style>" + kStyle + "</style></head><body>\n";
}

// A value that is not finite becomes a dash, so a table never shows "nan" or "inf".
std::string Fixed(double value, int decimals) {
  if (!std::isfinite(value)) return "–";
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

// A figure in a table: four significant digits.
std::string Figure(double value) {
  // 1234567 gives 1.235e+06 and 2.5 stays 2.5, since %g drops trailing zeros and turns to an
  // exponent for large and very small values.
  if (!std::isfinite(value)) return "–";
  char text[64];
  std::snprintf(text, sizeof text, "%.4g", value);
  return text;
}

// 1234 gives 12.34; dividing by 100.0 rather than 100 keeps the fraction.
std::string Hundredths(std::int32_t value) {
  return Fixed(value / 100.0, 2);
}

// Escapes its text, so callers must pass plain text: markup given here would show as its source.
std::string Cell(const std::string& text) {
  return "<td>" + Markup(text) + "</td>";
}

// The time from the header's start to the latest end among the bands. It is 0 when no band has an
// end above 0, which Duration then shows as a dash. The clock offset is left out, as it would move
// both ends alike.
double RecordingSeconds(const RecordingSection& r) {
  double end = 0.0;
  for (const BandSection& b : r.bands)
    end = std::max(end, BandEndSeconds(b));
  return end > 0.0 ? end - static_cast<double>(r.header.start.seconds) : 0.0;
}

// Rounds to whole seconds first, so that 59.7 becomes 0:01:00 and not 0:00:60. Hours are not
// wrapped into days: 90000 seconds give 25:00:00.
std::string Duration(double seconds) {
  if (seconds <= 0.0) return "–";
  const auto s = static_cast<std::int64_t>(std::llround(seconds));
  char text[64];
  std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(s / 3600),
                static_cast<long long>(s / 60 % 60), static_cast<long long>(s % 60));
  return text;
}

std::string StationsTable(const std::vector<RecordingSection>& survey, std::int64_t clockOffset) {
  std::string s = "<table class=\"stations\"><tr><th>station</th><th>line</th><th>recording</th>"
                  "<th>start (UTC)</th><th>duration</th><th>channels: gain, electrode AC, DC and "
                  "resistance, or sensor</th><th>how each band ended</th></tr>\n";
  for (const RecordingSection& r : survey) {
    s += "<tr><td><a href=\"" + Markup(r.page) + "\">" + Markup(r.station) + "</a></td>";
    // Nothing is read from the header of a skipped recording. Its row still fills the seven
    // columns: station, an empty line cell, path, and the reason across the last four.
    if (!r.skip.empty()) {
      s += "<td></td>" + Cell(r.path) + "<td colspan=\"4\" class=\"note\">" + Markup(r.skip) +
           "</td></tr>\n";
      continue;
    }
    s += Cell(r.line) + Cell(r.path) + Cell(UtcText(r.header.start.seconds + clockOffset)) +
         Cell(Duration(RecordingSeconds(r))) + "<td>";
    for (const HeaderChannel& c : r.header.channels) {
      // An electric channel's electrode: AC and DC (the row's values) and resistance; a magnetic
      // one's sensor.
      s += Markup(c.Name()) + ": gain " + std::to_string(c.GainNumerator()) + "/" +
           std::to_string(c.GainDenominator());
      if (c.kind == 1) {
        s += ", AC " + Hundredths(c.acHundredths) + ", DC " + Hundredths(c.dcHundredths) +
             ", resistance " + Figure(c.res);
      } else {
        s += ", sensor " + Markup(c.sensorText);
      }
      s += "<br>";
    }
    s += "</td><td>";
    for (const BandSection& b : r.bands) {
      s += "band " + std::to_string(b.band) + ": " + Markup(DescribeEnd(b.inspected().report)) +
           "<br>";
    }
    s += "</td></tr>\n";
  }
  return s + "</table>\n";
}

std::string SuspectList(const std::vector<RecordingSection>& survey,
                        const std::vector<SuspectChannel>& suspects) {
  if (suspects.empty()) return "<p class=\"suspects\">No channel looks wrong.</p>\n";
  std::string s = "<ul class=\"suspects\">\n";
  for (const SuspectChannel& c : suspects) {
    const RecordingSection& r = survey[c.recording];
    // Must match the id made in BandPart: recording 3, band 4 gives #band-3-4, with 3 the index in
    // the survey. The index is needed because one page may hold several recordings with the same
    // band.
    s += "<li class=\"suspect\"><a href=\"" + Markup(r.page) + "#band-" +
         std::to_string(c.recording) + "-" + std::to_string(c.band) + "\">" + Markup(r.station) +
         " band " + std::to_string(c.band) + " " + Markup(c.channel) + "</a>: ";
    // Reasons and details run in parallel: each reason needs a detail at the same index.
    for (std::size_t i = 0; i < c.reasons.size(); ++i) {
      s += (i > 0 ? "; " : "") + std::string("<b>") + Markup(c.reasons[i]) + "</b> (" +
           Markup(c.details[i]) + ")";
    }
    s += "</li>\n";
  }
  return s + "</ul>\n";
}

std::string Map(const std::vector<RecordingSection>& survey) {
  std::vector<MapStation> stations;
  for (const RecordingSection& r : survey) {
    if (!r.position) continue;
    // One marker for each page: of several recordings on the same page, the first that has a
    // position gives the marker's name and place.
    const bool seen = std::any_of(stations.begin(), stations.end(),
                                  [&r](const MapStation& m) { return m.link == r.page; });
    if (seen) continue;
    std::string name = r.station;
    if (r.position->site) name += " " + *r.position->site;
    stations.push_back({name, r.page, r.position->latitude, r.position->longitude});
  }
  if (stations.empty()) {
    return "<p>No station is placed: give a station table (--stations) for the map.</p>\n";
  }
  return StationMap(stations) + "\n";
}

std::string Timeline(const std::vector<RecordingSection>& survey, std::int64_t clockOffset) {
  std::vector<TimelineRow> rows;
  for (const RecordingSection& r : survey) {
    for (const BandSection& b : r.bands) {
      TimelineRow row;
      row.label = r.station + " band " + std::to_string(b.band);
      row.link = r.page;
      row.colour = b.band % 2 == 1 ? "#4a7ab5" : "#7aa5d5";
      const double rate = Band(b.band).rate;
      const BandInspection& seen = b.inspected();
      for (const BandSegment& s : seen.segments) {
        // Segments and gaps both get the clock offset, so they stay in line with each other and
        // with the start times in the tables.
        const double from = static_cast<double>(s.start + clockOffset);
        row.segments.push_back({from, from + static_cast<double>(s.scans) / rate});
      }
      for (const SegmentJoin& j : seen.joins) {
        // An overlap leaves no empty stretch to draw; SegmentTable lists it in words.
        if (!j.gap()) continue;
        // A whole second plus the samples into it: second 100, sample 256 at 512 samples a second
        // starts the gap at 100.5.
        const double from = static_cast<double>(j.from.second + clockOffset) +
                            static_cast<double>(j.from.sample) / rate;
        row.gaps.push_back({from, from + static_cast<double>(j.samples) / rate});
      }
      rows.push_back(std::move(row));
    }
  }
  return SurveyTimeline(rows) + "\n";
}

std::vector<FigureSeries> DensitySeries(const RecordingSection& r, const BandSection& b) {
  std::vector<FigureSeries> series;
  // The curves and the header's channels are matched by index, and the shorter list ends the loop.
  for (std::size_t c = 0; c < b.shownDensities.size() && c < r.header.channels.size(); ++c) {
    const std::string name = r.header.channels[c].Name();
    series.push_back({name, ChannelColour(name), b.shownDensities[c]});
  }
  return series;
}

// The densities' unit, where every channel has the same; else each channel's in the legend's
// order.
std::string DensityUnits(const BandFigures& f) {
  std::string units;
  for (const ChannelDensity& d : f.densities) {
    if (units.find(d.unit) == std::string::npos) units += (units.empty() ? "" : ", ") + d.unit;
  }
  return "density (" + units + ")";
}

std::string HealthTable(const RecordingSection& r, const BandSection& b) {
  const BandFigures& f = b.figures;
  std::string s = "<table class=\"health\"><tr><th>channel</th><th>units</th><th>saturated</th>"
                  "<th>longest flat run</th><th>mean</th><th>drift per hour</th><th>RMS</th>"
                  "<th>largest mains level</th></tr>\n";
  for (std::size_t c = 0; c < f.health.size() && c < r.header.channels.size(); ++c) {
    const ChannelHealth& h = f.health[c];
    std::string mains = "–";
    if (c < f.mains.size()) {
      // Starting at -1 lets a level of 0 count. Levels that are not finite are passed over, the
      // first of equal levels stays, and with none found the cell keeps its dash.
      double worst = -1.0;
      for (const MainsLevel& m : f.mains[c]) {
        if (std::isfinite(m.level) && m.level > worst) {
          worst = m.level;
          mains = Fixed(m.level, 1) + " at " + Shortest(m.frequency) + " Hz";
        }
      }
    }
    // The units and mains lists may be shorter than the health figures, so each is checked before
    // it is indexed.
    const std::string units = c < f.valueUnits.size() ? f.valueUnits[c] : "";
    s += "<tr>" + Cell(r.header.channels[c].Name()) + Cell(units) + Cell(Grouped(h.saturated)) +
         Cell(Grouped(h.longestFlatRun)) + Cell(Figure(h.mean)) + Cell(Figure(h.drift)) +
         Cell(Figure(h.rms)) + Cell(mains) + "</tr>\n";
  }
  return s + "</table>\n";
}

std::string SegmentTable(const BandSection& b, std::int64_t clockOffset) {
  const BandInspection& seen = b.inspected();
  const double rate = Band(b.band).rate;
  const std::int64_t n = b.figures.welch.nperseg;
  std::string s = "<table class=\"segments\"><tr><th>segment</th><th>start (UTC)</th>"
                  "<th>samples</th><th>seconds</th><th></th></tr>\n";
  for (const BandSegment& seg : seen.segments) {
    // With nperseg 1024, a segment of 1000 samples is marked and one of 1024 is not. An nperseg of
    // 0 marks none, as there is no length to compare with.
    const bool shortOne = n > 0 && seg.scans < n;
    s += "<tr>" + Cell(std::to_string(seg.number)) + Cell(UtcText(seg.start + clockOffset)) +
         Cell(Grouped(seg.scans)) + Cell(Shortest(static_cast<double>(seg.scans) / rate)) +
         (shortOne ? "<td class=\"note\">shorter than one Welch segment (" + Grouped(n) +
                         " samples): left out of the densities</td>"
                   : std::string("<td></td>")) +
         "</tr>\n";
  }
  s += "</table>\n";
  // A join belongs to the segment before it, so `before` 2 is described as lying between segments
  // 2 and 3.
  for (const SegmentJoin& j : seen.joins) {
    s += "<p class=\"join\">between segments " + std::to_string(j.before) + " and " +
         std::to_string(j.before + 1) + ": " + (j.gap() ? "a gap" : "an overlap") + " of " +
         Grouped(j.length()) + " samples</p>\n";
  }
  return s;
}

// `index` is the recording's place in the survey, not on its page: it makes the section's id and
// picks out the suspects that belong here.
std::string BandPart(const std::vector<SuspectChannel>& suspects, std::size_t index,
                     const RecordingSection& r, const BandSection& b, std::int64_t clockOffset) {
  const std::string id = "band-" + std::to_string(index) + "-" + std::to_string(b.band);
  std::string s = "<section class=\"band\" id=\"" + id + "\"><h3>band " + std::to_string(b.band) +
                  " (" + Markup(RateText(Band(b.band).rate)) + ")</h3>\n<p>" +
                  Markup(DescribeEnd(b.inspected().report)) + "</p>\n";
  for (const SuspectChannel& c : suspects) {
    // The list covers the whole survey, so both recording and band must match; a band with several
    // suspect channels gets one paragraph for each.
    if (c.recording != index || c.band != b.band) continue;
    s += "<p class=\"note\">" + Markup(c.channel) + " looks wrong:";
    for (std::size_t i = 0; i < c.reasons.size(); ++i)
      s += " " + Markup(c.reasons[i]) + " (" + Markup(c.details[i]) + ")";
    s += "</p>\n";
  }
  s += SegmentTable(b, clockOffset);
  // A band without samples ends here, after its suspects and segment table. The section must be
  // closed on this path too.
  if (!b.present) return s + "<p>No samples.</p></section>\n";
  const BandFigures& f = b.figures;
  s += "<p>Welch: Hann window, " + Grouped(f.welch.nperseg) + " samples, overlap " +
       Grouped(f.welch.noverlap) + ", " + Grouped(f.welchSegments) + " segments averaged.</p>\n";
  const std::string title = r.station + " band " + std::to_string(b.band);
  s +=
      LogLogFigure(title + ": power spectral density", DensityUnits(f), DensitySeries(r, b)) + "\n";
  std::vector<FigureSeries> coherences;
  for (std::size_t p = 0; p < b.pairs.size() && p < b.shownCoherences.size(); ++p) {
    const std::string name = b.pairs[p][0] + "-" + b.pairs[p][1];
    // A pair is drawn in the colour of its first channel, so pairs that share that channel share a
    // colour and are told apart by name.
    coherences.push_back({name, ChannelColour(b.pairs[p][0]), b.shownCoherences[p]});
  }
  // Left out altogether when the band has no coherence, rather than drawn as empty axes.
  if (!coherences.empty()) s += CoherenceFigure(title + ": coherence", coherences) + "\n";
  s += HealthTable(r, b);
  return s + "</section>\n";
}

} // namespace

std::string IndexPage(const std::vector<RecordingSection>& survey,
                      const std::vector<SuspectChannel>& suspects, std::int64_t clockOffset) {
  std::string s = Head("Data-quality report");
  s += "<h1>Data-quality report</h1>\n<p>" + std::to_string(survey.size()) +
       " recordings. The figures for scripts: <a href=\"report.json\">report.json</a>.</p>\n";
  s += "<h2>Channels that look wrong</h2>\n" + SuspectList(survey, suspects);
  s += "<h2>Map</h2>\n" + Map(survey);
  s += "<h2>Timeline</h2>\n" + Timeline(survey, clockOffset);
  s += "<h2>Stations</h2>\n" + StationsTable(survey, clockOffset);
  return s + "</body></html>\n";
}

// `first` must be the index of the page's first recording, since the search starts there and goes
// to the survey's end. The page's other recordings need not follow one another.
std::string StationPage(const std::vector<RecordingSection>& survey, std::size_t first,
                        const std::vector<SuspectChannel>& suspects, std::int64_t clockOffset) {
  const std::string& page = survey[first].page;
  std::string s = Head("Station " + survey[first].station);
  // The link climbs one folder, so station pages must be written one level below the index.
  s += "<nav><a href=\"../index.html\">survey</a></nav>\n<h1>Station " +
       Markup(survey[first].station) + "</h1>\n";
  for (std::size_t i = first; i < survey.size(); ++i) {
    const RecordingSection& r = survey[i];
    if (r.page != page) continue;
    s += "<section class=\"recording\"><h2>" + Markup(r.path) + "</h2>\n";
    if (!r.skip.empty()) {
      s += "<p class=\"note\">" + Markup(r.skip) + "</p></section>\n";
      continue;
    }
    s += "<p>line " + Markup(r.line) + ", start " +
         Markup(UtcText(r.header.start.seconds + clockOffset)) + "</p>\n";
    // `i` is passed on rather than a count within the page, so that the ids match the index's
    // links.
    for (const BandSection& b : r.bands)
      s += BandPart(suspects, i, r, b, clockOffset);
    s += "</section>\n";
  }
  return s + "</body></html>\n";
}

} // namespace pyx::k7
