/*
 * Builds four kinds of SVG figure by joining strings, each returned as one complete svg element.
 * The log-log and coherence figures share a path: the points' ranges become the axes of a Frame,
 * and Axes and Curves place everything through its X and Y, so the ranges must be set before
 * either runs. The map and the timeline work out their own scales instead. Elements are painted in
 * the order they are appended, so later ones cover earlier ones.
 */
#include "tools/k7/report/svg_figures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "tools/k7/report/markup_text.h"
#include "tools/k7/run/utc_time.h"

namespace pyx::k7 {
namespace {

// The margins leave a plot area of x from 80 to 550 and y from 30 to 310. Tick labels, title and
// legend sit in the margins at fixed offsets, so a narrower margin can cut them off.
constexpr double kWidth = 640.0;
constexpr double kHeight = 360.0;
constexpr double kLeft = 80.0;
constexpr double kRight = 90.0; // the legend's room
constexpr double kTop = 30.0;
constexpr double kBottom = 50.0;

std::string Num(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", v);
  return text;
}

std::string Open(double width, double height, const std::string& label) {
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" class=\"figure\" width=\"" + Num(width) +
         "\" height=\"" + Num(height) + "\" viewBox=\"0 0 " + Num(width) + " " + Num(height) +
         "\" role=\"img\" aria-label=\"" + Markup(label) + "\">";
}

// Only `text` is escaped here. `anchor` and `extra` go in as they are, so `extra` must be whole
// attributes with a leading space.
std::string Text(double x, double y, const std::string& text, const char* anchor = "start",
                 const char* extra = "") {
  return "<text x=\"" + Num(x) + "\" y=\"" + Num(y) + "\" text-anchor=\"" + anchor + "\"" + extra +
         ">" + Markup(text) + "</text>";
}

// `style` is written raw, so a caller escapes what it puts in, as Curves does with the colour.
std::string Line(double x1, double y1, double x2, double y2, const char* style) {
  return "<line x1=\"" + Num(x1) + "\" y1=\"" + Num(y1) + "\" x2=\"" + Num(x2) + "\" y2=\"" +
         Num(y2) + "\" " + style + "/>";
}

// A power of ten as a label: "10" with the exponent raised.
std::string Decade(double x, double y, int exponent, const char* anchor) {
  return "<text x=\"" + Num(x) + "\" y=\"" + Num(y) + "\" text-anchor=\"" + anchor +
         "\">10<tspan dy=\"-5\" font-size=\"9\">" + std::to_string(exponent) + "</tspan></text>";
}

// Starts inverted, so the first Add sets both ends and Empty holds until then. A NaN changes
// neither end, because std::min and std::max return their first argument when the comparison
// fails; swapping the arguments would let it in.
struct Range {
  double low = std::numeric_limits<double>::infinity();
  double high = -std::numeric_limits<double>::infinity();
  void Add(double v) {
    low = std::min(low, v);
    high = std::max(high, v);
  }
  bool Empty() const { return !(low <= high); }
};

// Whole decades around the range of positive values (log10), at least one decade wide.
Range Decades(Range r) {
  if (r.Empty()) return {0.0, 1.0};
  // Values from 0.03 to 200 have logarithms of -1.52 and 2.30 and give -2 to 3.
  Range d{std::floor(std::log10(r.low)), std::ceil(std::log10(r.high))};
  // A lone value of 10 gives 1 and 1; widening that to 1 and 2 keeps Frame from dividing by zero.
  if (d.high <= d.low) d.high = d.low + 1.0;
  return d;
}

struct Frame {
  double x0 = kLeft, x1 = kWidth - kRight, y0 = kTop, y1 = kHeight - kBottom;
  Range xs; // log10 of the frequency
  Range ys; // log10 of the value, or the value itself (linear)
  bool logY = true;
  // With xs from 0 to 2, 10 Hz lies halfway: 80 + 0.5 * 470 = 315. The frequency must be above
  // zero.
  double X(double f) const {
    return x0 + (std::log10(f) - xs.low) / (xs.high - xs.low) * (x1 - x0);
  }
  // SVG's y grows downward, so values are measured up from y1: 0.25 on a linear axis of 0 to 1
  // lands at 310 - 0.25 * 280 = 240.
  double Y(double v) const {
    const double at = logY ? std::log10(v) : v;
    return y1 - (at - ys.low) / (ys.high - ys.low) * (y1 - y0);
  }
};

std::string Axes(const Frame& f, const std::string& title, const std::string& unit) {
  std::string s;
  s += "<rect x=\"" + Num(f.x0) + "\" y=\"" + Num(f.y0) + "\" width=\"" + Num(f.x1 - f.x0) +
       "\" height=\"" + Num(f.y1 - f.y0) + "\" fill=\"none\" stroke=\"#333\"/>";
  const double decades = f.xs.high - f.xs.low;
  for (int e = static_cast<int>(f.xs.low); e <= static_cast<int>(f.xs.high); ++e) {
    const double x = f.X(std::pow(10.0, e));
    s += Line(x, f.y0, x, f.y1, "stroke=\"#ddd\"");
    s += Decade(x, f.y1 + 18, e, "middle");
  }
  (void)decades;
  if (f.logY) {
    // Keeps the horizontal lines to nine at most: a span of 8 decades steps by 1, one of 20 by
    // ceil(20 / 8) = 3.
    const int step = std::max(1, static_cast<int>(std::ceil((f.ys.high - f.ys.low) / 8.0)));
    for (int e = static_cast<int>(f.ys.low); e <= static_cast<int>(f.ys.high); e += step) {
      const double y = f.Y(std::pow(10.0, e));
      s += Line(f.x0, y, f.x1, y, "stroke=\"#ddd\"");
      s += Decade(f.x0 - 6, y + 4, e, "end");
    }
  } else {
    // These ticks run from 0 to 1 whatever ys holds, so a linear frame needs exactly that range.
    for (int i = 0; i <= 4; ++i) {
      const double v = i / 4.0;
      const double y = f.Y(v);
      s += Line(f.x0, y, f.x1, y, "stroke=\"#ddd\"");
      char label[16];
      std::snprintf(label, sizeof label, "%.2f", v);
      s += Text(f.x0 - 6, y + 4, label, "end");
    }
  }
  s += Text((f.x0 + f.x1) / 2, kHeight - 12, "frequency (Hz)", "middle");
  s += Text(14, (f.y0 + f.y1) / 2, unit, "middle",
            (" transform=\"rotate(-90 14 " + Num((f.y0 + f.y1) / 2) + ")\"").c_str());
  s += Text(f.x0, 18, title, "start", " font-weight=\"bold\"");
  return s;
}

std::string Curves(const Frame& f, const std::vector<FigureSeries>& series) {
  std::string s;
  double legend = f.y0 + 10;
  for (const FigureSeries& one : series) {
    std::string d;
    for (const PlottedPoint& p : one.points) {
      // A logarithm needs a positive argument, so such points are left out and the line runs
      // straight between their neighbours. The negated tests also catch NaN. On a linear axis a
      // value of 0 is kept.
      if (!(p.frequency > 0.0) || (f.logY && !(p.value > 0.0))) continue;
      d += (d.empty() ? "M" : " L") + Num(f.X(p.frequency)) + " " + Num(f.Y(p.value));
    }
    s += "<path class=\"series\" data-series=\"" + Markup(one.name) + "\" d=\"" + d +
         "\" fill=\"none\" stroke=\"" + Markup(one.colour) + "\" stroke-width=\"1.5\"/>";
    s += Line(f.x1 + 10, legend, f.x1 + 30, legend,
              ("stroke=\"" + Markup(one.colour) + "\" stroke-width=\"3\"").c_str());
    s += Text(f.x1 + 34, legend + 4, one.name);
    legend += 16;
  }
  return s;
}

// Filters frequencies as Curves does and spans all series together, so no curve leaves the frame
// sideways.
Range FrequencyRange(const std::vector<FigureSeries>& series) {
  Range r;
  for (const FigureSeries& one : series) {
    for (const PlottedPoint& p : one.points) {
      if (p.frequency > 0.0) r.Add(p.frequency);
    }
  }
  return Decades(r);
}

std::string Nothing(const Frame& f) {
  return Text((f.x0 + f.x1) / 2, (f.y0 + f.y1) / 2, "no spectrum", "middle");
}

bool AnyPoint(const std::vector<FigureSeries>& series) {
  return std::any_of(series.begin(), series.end(),
                     [](const FigureSeries& s) { return !s.points.empty(); });
}

} // namespace

const char* ChannelColour(const std::string& channel) {
  if (channel == "Ex") return "#1f77b4";
  if (channel == "Ey") return "#ff7f0e";
  if (channel == "Hx") return "#2ca02c";
  if (channel == "Hy") return "#d62728";
  if (channel == "Hz") return "#9467bd";
  return "#7f7f7f";
}

std::string LogLogFigure(const std::string& title, const std::string& unit,
                         const std::vector<FigureSeries>& series) {
  Frame f;
  f.xs = FrequencyRange(series);
  Range values;
  for (const FigureSeries& one : series) {
    for (const PlottedPoint& p : one.points) {
      if (p.value > 0.0) values.Add(p.value);
    }
  }
  f.ys = Decades(values);
  std::string s = Open(kWidth, kHeight, title);
  s += Axes(f, title, unit);
  s += AnyPoint(series) ? Curves(f, series) : Nothing(f);
  return s + "</svg>";
}

std::string CoherenceFigure(const std::string& title, const std::vector<FigureSeries>& series) {
  Frame f;
  f.xs = FrequencyRange(series);
  // Fixed rather than fitted, so that heights compare between figures and agree with the linear
  // ticks in Axes.
  f.ys = {0.0, 1.0};
  f.logY = false;
  std::string s = Open(kWidth, kHeight, title);
  s += Axes(f, title, "coherence");
  s += AnyPoint(series) ? Curves(f, series) : Nothing(f);
  return s + "</svg>";
}

std::string StationMap(const std::vector<MapStation>& stations) {
  constexpr double w = 640.0;
  constexpr double h = 480.0;
  constexpr double margin = 50.0;
  constexpr double kmPerDegree = 111.195; // of latitude, on a sphere of 6371 km
  std::string s = Open(w, h, "map of the stations");
  s += "<rect x=\"0\" y=\"0\" width=\"" + Num(w) + "\" height=\"" + Num(h) +
       "\" fill=\"#f8f8f4\" stroke=\"#333\"/>";
  Range lat;
  Range lon;
  for (const MapStation& m : stations) {
    lat.Add(m.latitude);
    lon.Add(m.longitude);
  }
  const double midLat = (lat.low + lat.high) / 2.0;
  // A degree of longitude shrinks with the cosine of the latitude: at 60 degrees it is 111.195 *
  // 0.5 = 55.6 km. The middle latitude's value serves the whole map, and the lower bound keeps it
  // positive at a pole.
  const double kmPerLonDegree =
      std::max(1e-6, kmPerDegree * std::cos(midLat * 3.14159265358979323846 / 180.0));
  // The map's extent in km, at least 2 km either way.
  const double spanX = std::max(2.0, (lon.high - lon.low) * kmPerLonDegree);
  const double spanY = std::max(2.0, (lat.high - lat.low) * kmPerDegree);
  // The tighter direction sets one scale for both, so a kilometre is equally long across and up. A
  // single station has the minimum spans and gets min(540 / 2, 380 / 2) = 190 px per km.
  const double scale = std::min((w - 2 * margin) / spanX, (h - 2 * margin) / spanY); // px per km
  const double midLon = (lon.low + lon.high) / 2.0;
  const auto X = [&](double longitude) {
    return w / 2 + (longitude - midLon) * kmPerLonDegree * scale;
  };
  const auto Y = [&](double latitude) { return h / 2 - (latitude - midLat) * kmPerDegree * scale; };
  for (const MapStation& m : stations) {
    const double x = X(m.longitude);
    const double y = Y(m.latitude);
    // The name to the dot's right, or on the map's right half to its left, so that it stays
    // within the map.
    const bool right = x <= w / 2;
    s += "<a href=\"" + Markup(m.link) + "\"><circle class=\"station\" cx=\"" + Num(x) +
         "\" cy=\"" + Num(y) + "\" r=\"5\" fill=\"#1f77b4\"/>" +
         Text(right ? x + 8 : x - 8, y - 6, m.name, right ? "start" : "end") + "</a>";
  }
  // A scale bar of a round length near a quarter of the map's width.
  const double target = (w / 4) / scale;
  // At 190 px per km, target is 160 / 190 = 0.84 km and power is 0.1. The factors rise, so the
  // last one that fits wins: 0.5 km, a bar of 95 px.
  const double power = std::pow(10.0, std::floor(std::log10(target)));
  double km = power;
  for (const double k : {2.0, 5.0, 10.0}) {
    if (k * power <= target) km = k * power;
  }
  const double bar = km * scale;
  s += "<g class=\"scale-bar\">" +
       Line(20, h - 20, 20 + bar, h - 20, "stroke=\"#000\" stroke-width=\"3\"") +
       Text(20 + bar / 2, h - 28, Shortest(km) + " km", "middle") + "</g>";
  s += "<g class=\"north-arrow\"><path d=\"M" + Num(w - 30) + " 20 L" + Num(w - 38) + " 45 L" +
       Num(w - 30) + " 38 L" + Num(w - 22) + " 45 Z\" fill=\"#000\"/>" +
       Text(w - 30, 60, "N", "middle") + "</g>";
  return s + "</svg>";
}

std::string SurveyTimeline(const std::vector<TimelineRow>& rows) {
  constexpr double w = 900.0;
  constexpr double left = 160.0;
  constexpr double right = 20.0;
  constexpr double rowHeight = 16.0;
  // Beyond the rows, 10 px lie above them and 40 below, for the axis line and its two labels.
  const double h = 50.0 + rowHeight * static_cast<double>(rows.size());
  Range t;
  for (const TimelineRow& r : rows) {
    for (const TimelineRow::Span& span : r.segments) {
      t.Add(span.from);
      t.Add(span.to);
    }
  }
  // With no segments, or with all at one instant, a range of one second keeps X from dividing by
  // zero.
  if (t.Empty()) t = {0.0, 1.0};
  if (t.high <= t.low) t.high = t.low + 1.0;
  const auto X = [&](double seconds) {
    return left + (seconds - t.low) / (t.high - t.low) * (w - left - right);
  };
  std::string s = Open(w, h, "timeline of the survey");
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const TimelineRow& r = rows[i];
    const double y = 10.0 + rowHeight * static_cast<double>(i);
    s += "<a href=\"" + Markup(r.link) + "\">" + Text(left - 6, y + 11, r.label, "end") + "</a>";
    for (const TimelineRow::Span& span : r.segments) {
      // One minute in a survey of 30 days would be 720 * 60 / 2592000 = 0.02 px wide, so a bar
      // gets at least 1 px to stay visible.
      s += "<rect class=\"segment\" x=\"" + Num(X(span.from)) + "\" y=\"" + Num(y + 2) +
           "\" width=\"" + Num(std::max(1.0, X(span.to) - X(span.from))) + "\" height=\"" +
           Num(rowHeight - 4) + "\" fill=\"" + Markup(r.colour) + "\"/>";
    }
    // Gaps follow the row's segments so that they are painted over them; the full row height and
    // at least 2 px make a short gap stand out between long bars.
    for (const TimelineRow::Span& span : r.gaps) {
      s += "<rect class=\"gap\" x=\"" + Num(X(span.from)) + "\" y=\"" + Num(y) + "\" width=\"" +
           Num(std::max(2.0, X(span.to) - X(span.from))) + "\" height=\"" + Num(rowHeight) +
           "\" fill=\"#e00\"/>";
    }
  }
  const double axis = h - 34;
  s += Line(left, axis, w - right, axis, "stroke=\"#333\"");
  s += Text(left, axis + 16, UtcText(static_cast<std::int64_t>(std::floor(t.low))), "start");
  s += Text(w - right, axis + 16, UtcText(static_cast<std::int64_t>(std::ceil(t.high))), "end");
  return s + "</svg>";
}

} // namespace pyx::k7
