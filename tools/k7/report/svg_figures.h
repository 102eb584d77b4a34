// The report's figures as SVG text, inline in its pages: a band's densities on log-log axes, its
// coherences on a log frequency axis, the survey's map of stations and its timeline. Every text
// goes through Markup (markup_text.h); every number is written with a fixed number of decimals,
// so that a figure's size depends on its points alone (plotted_points.h caps them).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/k7/report/plotted_points.h"

namespace pyx::k7 {

// One colour per channel name, the same on every page: Ex, Ey, Hx, Hy, Hz; grey for another.
const char* ChannelColour(const std::string& channel);

struct FigureSeries {
  std::string name; // "Ex", or "Ex-Hy"
  std::string colour;
  std::vector<PlottedPoint> points;
};

// Log-log axes: frequency in Hz across, the values (`unit`, e.g. "(mV/km)2/Hz") up; a legend.
std::string LogLogFigure(const std::string& title, const std::string& unit,
                         const std::vector<FigureSeries>& series);
// Log frequency across, 0 to 1 up.
std::string CoherenceFigure(const std::string& title, const std::vector<FigureSeries>& series);

struct MapStation {
  std::string name;
  std::string link; // the page it links to
  double latitude = 0.0;
  double longitude = 0.0;
};
// Longitude across and latitude up, at the survey's mean latitude's scale, with a scale bar in
// kilometres and a north arrow; each station a dot and its name, a link to its page.
std::string StationMap(const std::vector<MapStation>& stations);

struct TimelineRow {
  std::string label; // "1001 band 3"
  std::string link;
  std::string colour;
  struct Span {
    double from = 0.0; // seconds since 1970
    double to = 0.0;
  };
  std::vector<Span> segments;
  std::vector<Span> gaps; // between two segments
};
// One row per station and band across the survey's time, UTC; segments as bars, gaps in red.
std::string SurveyTimeline(const std::vector<TimelineRow>& rows);

} // namespace pyx::k7
