#include "tools/k7/plot/band_plot.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <vector>

#include "tools/k7/plot/time_axis.h"

namespace pyx::k7 {

BandSummary::BandSummary(int channels, double rate, std::size_t maxRuns)
    : channels_(channels), rate_(rate), maxRuns_(maxRuns) {}

void BandSummary::StartSegment(std::int64_t seconds) {
  if (!segments_.empty() && segments_.back().scans == 0) {
    segments_.back().start = seconds;
    return;
  }
  Segment s;
  s.start = seconds;
  s.min.resize(static_cast<std::size_t>(channels_));
  s.max.resize(static_cast<std::size_t>(channels_));
  segments_.push_back(std::move(s));
}

namespace {
// Minimum and maximum of channel c over `count` scans of `n` channels; the channel count is a
// template argument where it is known, so that the scan loop keeps each channel in a register.
template <int N>
void RunRange(const float* values, std::size_t n, std::int64_t count, float* lo, float* hi) {
  const std::size_t channels = N > 0 ? static_cast<std::size_t>(N) : n;
  for (std::int64_t k = 0; k < count; ++k) {
    const float* scan = values + static_cast<std::size_t>(k) * channels;
    for (std::size_t c = 0; c < channels; ++c) {
      lo[c] = std::min(lo[c], scan[c]);
      hi[c] = std::max(hi[c], scan[c]);
    }
  }
}
} // namespace

void BandSummary::Append(const float* values, std::int32_t channels, std::int32_t scans) {
  if (channels != channels_ || channels <= 0) return;
  if (segments_.empty()) StartSegment(0);
  const auto n = static_cast<std::size_t>(channels);
  std::vector<float> lo(n), hi(n);
  std::int64_t i = 0;
  while (i < scans) {
    Segment& seg = segments_.back();
    if (seg.scans % perRun_ == 0) {
      if (runs_ >= maxRuns_) {
        Halve();
        // Every segment keeps at least one run: with very many segments, allow more runs.
        if (runs_ * 2 > maxRuns_) maxRuns_ = runs_ * 2;
      }
      if (seg.scans % perRun_ == 0) {
        for (std::size_t c = 0; c < n; ++c) {
          seg.min[c].push_back(std::numeric_limits<float>::infinity());
          seg.max[c].push_back(-std::numeric_limits<float>::infinity());
        }
        ++runs_;
      }
    }
    // The scans of this record that belong to the segment's last run.
    const std::int64_t take = std::min<std::int64_t>(perRun_ - seg.scans % perRun_, scans - i);
    for (std::size_t c = 0; c < n; ++c) {
      lo[c] = seg.min[c].back();
      hi[c] = seg.max[c].back();
    }
    const float* from = values + static_cast<std::size_t>(i) * n;
    switch (channels) {
    case 4:
      RunRange<4>(from, n, take, lo.data(), hi.data());
      break;
    case 2:
      RunRange<2>(from, n, take, lo.data(), hi.data());
      break;
    case 1:
      RunRange<1>(from, n, take, lo.data(), hi.data());
      break;
    default:
      RunRange<0>(from, n, take, lo.data(), hi.data());
      break;
    }
    for (std::size_t c = 0; c < n; ++c) {
      seg.min[c].back() = lo[c];
      seg.max[c].back() = hi[c];
    }
    seg.scans += take;
    total_ += take;
    i += take;
  }
}

void BandSummary::Halve() {
  runs_ = 0;
  for (Segment& s : segments_) {
    for (int c = 0; c < channels_; ++c) {
      std::vector<float>& mn = s.min[c];
      std::vector<float>& mx = s.max[c];
      std::size_t k = 0;
      for (std::size_t i = 0; i < mn.size(); i += 2, ++k) {
        mn[k] = i + 1 < mn.size() ? std::min(mn[i], mn[i + 1]) : mn[i];
        mx[k] = i + 1 < mx.size() ? std::max(mx[i], mx[i + 1]) : mx[i];
      }
      mn.resize(k);
      mx.resize(k);
    }
    runs_ += s.min.empty() ? 0 : s.min[0].size();
  }
  perRun_ *= 2;
}

PlotLayout LayoutFor(int width, int channels) {
  PlotLayout l{};
  l.width = width;
  l.left = 120;
  l.right = width - 30;
  l.top = 60;
  l.panelHeight = 200;
  l.gap = 24;
  l.height = l.top + channels * l.panelHeight + (channels - 1) * l.gap + 70;
  return l;
}

std::vector<TimeSpan> OverlappedSpans(const BandSummary& summary) {
  std::vector<TimeSpan> spans;
  double latestEnd = -std::numeric_limits<double>::infinity();
  for (const auto& s : summary.segments()) {
    if (s.scans == 0) continue;
    const double from = static_cast<double>(s.start);
    const double to = from + static_cast<double>(s.scans) / summary.rate();
    if (from < latestEnd) spans.push_back({from, std::min(to, latestEnd)});
    latestEnd = std::max(latestEnd, to);
  }
  return spans;
}

namespace {

// The figure's time axis: seconds after `origin`, the earliest segment's start, up to `length`.
struct FigureSpan {
  std::int64_t origin = 0;
  double length = 0.0;
  double perColumn = 0.0; // seconds per pixel column
};

FigureSpan SpanOf(const BandSummary& summary, int columns) {
  FigureSpan f;
  const auto& segments = summary.segments();
  bool any = false;
  for (const auto& s : segments) {
    if (s.scans == 0) continue;
    f.origin = any ? std::min(f.origin, s.start) : s.start;
    any = true;
  }
  for (const auto& s : segments) {
    if (s.scans == 0) continue;
    f.length = std::max(f.length, static_cast<double>(s.start - f.origin) +
                                      static_cast<double>(s.scans) / summary.rate());
  }
  if (!(f.length > 0)) f.length = 1.0 / summary.rate();
  f.perColumn = f.length / columns;
  return f;
}

// A step of 1, 2 or 5 times a power of ten giving about `count` steps over `span`.
double NiceStep(double span, int count) {
  if (!(span > 0)) return 1.0;
  const double raw = span / count;
  const double p = std::pow(10.0, std::floor(std::log10(raw)));
  for (const double m : {1.0, 2.0, 5.0, 10.0}) {
    if (m * p >= raw) return m * p;
  }
  return 10.0 * p;
}

// The multiples of `step` from the first at or above `from` to the last at or below `to`, each
// computed from its index: a running sum of steps drifts, and can step past the last one.
std::vector<double> Ticks(double from, double to, double step) {
  std::vector<double> ticks;
  if (!(step > 0)) return ticks;
  const double first = std::ceil(from / step);
  for (std::int64_t k = 0;; ++k) {
    const double v = (first + static_cast<double>(k)) * step;
    if (!(v <= to)) break;
    ticks.push_back(v);
  }
  return ticks;
}

std::string ValueText(double v, double step) {
  char buf[32];
  const int decimals = step >= 1 ? 0 : static_cast<int>(std::ceil(-std::log10(step)));
  std::snprintf(buf, sizeof buf, "%.*f", decimals, std::fabs(v) < step * 1e-6 ? 0.0 : v);
  return buf;
}

// A panel's value range: the channel's extremes over the band, with 5 % to spare at each side.
struct ValueScale {
  double low = -1.0, high = 1.0;
  double top = 0.0, bottom = 0.0; // the panel's rows
  double Row(double v) const { return bottom - (v - low) / (high - low) * (bottom - top); }
};

ValueScale ScaleOf(const BandSummary& summary, int channel, const PlotLayout& l) {
  float vmin = std::numeric_limits<float>::infinity();
  float vmax = -vmin;
  for (const auto& s : summary.segments()) {
    for (const float v : s.min[channel])
      vmin = std::min(vmin, v);
    for (const float v : s.max[channel])
      vmax = std::max(vmax, v);
  }
  if (!(vmax >= vmin)) vmin = vmax = 0;
  ValueScale scale;
  scale.low = vmin;
  scale.high = vmax;
  if (scale.high - scale.low < 1e-6) {
    scale.low -= 1;
    scale.high += 1;
  }
  const double pad = (scale.high - scale.low) * 0.05;
  scale.low -= pad;
  scale.high += pad;
  scale.top = l.PanelTop(channel);
  scale.bottom = scale.top + l.panelHeight;
  return scale;
}

// What a channel's trace is made of, in pixels of the figure.
struct TraceShapes {
  struct Bar {
    double x, top, bottom;
  };
  struct Line {
    double x0, y0, x1, y1;
  };
  std::vector<Bar> bars;       // a column's minimum to maximum
  std::vector<Line> lines;     // from a column to the next of its segment across empty columns
  std::vector<double> markers; // x, y of every sample where samples lie 3 or more columns apart
};

constexpr double kMarkedSpacing = 3.0; // columns between samples from which each is marked

// Per segment, the runs gathered into pixel columns: a bar per column from minimum to maximum,
// reaching back to the previous column of the same segment so that a steep trace stays one line,
// and a line to the previous column of the segment where columns between hold no sample.
TraceShapes TraceOf(const BandSummary& summary, int channel, const FigureSpan& span,
                    const PlotLayout& l, const ValueScale& scale) {
  TraceShapes shapes;
  const int columns = l.right - l.left;
  const double runSeconds = static_cast<double>(summary.scansPerRun()) / summary.rate();
  const bool marked = runSeconds / span.perColumn >= kMarkedSpacing;
  for (const auto& s : summary.segments()) {
    const auto& mn = s.min[channel];
    const auto& mx = s.max[channel];
    int previous = -1; // the last column of this segment, with its extremes
    float prevLo = 0, prevHi = 0;
    float lo = std::numeric_limits<float>::infinity();
    float hi = -lo;
    int col = -1;
    const auto emit = [&]() {
      if (col < 0) return;
      double from = lo;
      double to = hi;
      if (previous >= 0 && previous == col - 1) {
        from = std::min<double>(from, prevHi);
        to = std::max<double>(to, prevLo);
      } else if (previous >= 0) {
        shapes.lines.push_back({l.left + previous + 0.5, scale.Row((prevLo + prevHi) / 2.0),
                                l.left + col + 0.5, scale.Row((lo + hi) / 2.0)});
      }
      const double yTop = std::floor(scale.Row(to));
      const double yBottom = std::ceil(scale.Row(from));
      shapes.bars.push_back({static_cast<double>(l.left + col), yTop, std::max(yTop + 1, yBottom)});
      previous = col;
      prevLo = lo;
      prevHi = hi;
    };
    for (std::size_t r = 0; r < mn.size(); ++r) {
      const double t =
          static_cast<double>(s.start - span.origin) + static_cast<double>(r) * runSeconds;
      const int c = std::clamp(static_cast<int>(t / span.perColumn), 0, columns - 1);
      if (marked) {
        shapes.markers.push_back(l.left + c + 0.5);
        shapes.markers.push_back(scale.Row((mn[r] + mx[r]) / 2.0));
      }
      if (c != col) {
        emit();
        col = c;
        lo = mn[r];
        hi = mx[r];
        continue;
      }
      lo = std::min(lo, mn[r]);
      hi = std::max(hi, mx[r]);
    }
    emit();
  }
  return shapes;
}

void TextAt(cairo_t* cr, const std::string& text, double x, double y, double alignX,
            double alignY) {
  cairo_text_extents_t e;
  cairo_text_extents(cr, text.c_str(), &e);
  cairo_move_to(cr, x - e.width * alignX - e.x_bearing, y - e.height * alignY - e.y_bearing);
  cairo_show_text(cr, text.c_str());
}

// The margin that every text of the figure keeps from its edges.
constexpr double kTextMargin = 2.0;

// Where a text centred on x is drawn once it is kept inside the figure (a label under a tick near
// an edge moves in as far as it must): its centre and the columns its ink spans.
struct PlacedText {
  double centre, left, right;
};
PlacedText PlaceWithin(cairo_t* cr, const std::string& text, double x, int width) {
  cairo_text_extents_t e;
  cairo_text_extents(cr, text.c_str(), &e);
  const double half = e.width / 2.0;
  const double lowest = half + kTextMargin;
  const double centre = std::clamp(x, lowest, std::max(lowest, width - half - kTextMargin));
  return {centre, centre - half, centre + half};
}

constexpr double kTraceColour[] = {0.0, 0.25, 0.65};
constexpr double kOverlapColour[] = {1.0, 0.8, 0.55};
constexpr double kGridColour[] = {0.88, 0.88, 0.88};

void SetColour(cairo_t* cr, const double (&rgb)[3]) {
  cairo_set_source_rgb(cr, rgb[0], rgb[1], rgb[2]);
}

std::string OverlapLegend(const std::vector<TimeSpan>& overlaps) {
  double seconds = 0;
  for (const TimeSpan& o : overlaps)
    seconds += o.to - o.from;
  char buf[160];
  std::snprintf(buf, sizeof buf,
                "shaded: overlap, a segment starts before the previous one ended (%zu span%s, "
                "%.9g s)",
                overlaps.size(), overlaps.size() == 1 ? "" : "s", seconds);
  return buf;
}

// The font at `size`, or smaller where the text would be wider than `room` pixels at that size,
// so that a long text stays inside the figure. A text's width does not shrink quite in step with
// its size (glyphs are hinted to whole pixels), so it is measured again at each size tried.
void FitFontSize(cairo_t* cr, const std::string& text, double size, double room) {
  cairo_set_font_size(cr, size);
  cairo_text_extents_t e;
  cairo_text_extents(cr, text.c_str(), &e);
  for (int tries = 0; tries < 8 && e.width > room && room > 0; ++tries) {
    size *= 0.98 * room / e.width;
    cairo_set_font_size(cr, size);
    cairo_text_extents(cr, text.c_str(), &e);
  }
}

void DrawTitle(cairo_t* cr, const PlotLayout& l, const PlotText& text,
               const std::vector<TimeSpan>& overlaps) {
  cairo_set_source_rgb(cr, 0, 0, 0);
  FitFontSize(cr, text.title, 17, l.width - 2 * kTextMargin);
  TextAt(cr, text.title, l.width / 2.0, 28, 0.5, 0.5);
  if (overlaps.empty()) return;
  const std::string legend = OverlapLegend(overlaps);
  constexpr double kSwatch = 22; // the shaded square and its space before the legend
  FitFontSize(cr, legend, 12, l.right - kSwatch - kTextMargin);
  cairo_text_extents_t e;
  cairo_text_extents(cr, legend.c_str(), &e);
  const double x = l.right - e.width;
  SetColour(cr, kOverlapColour);
  cairo_rectangle(cr, x - kSwatch, 40, 14, 12);
  cairo_fill(cr);
  cairo_set_source_rgb(cr, 0, 0, 0);
  TextAt(cr, legend, x, 46, 0.0, 0.5);
}

double ColumnOf(const FigureSpan& span, const PlotLayout& l, double secondsAfterOrigin) {
  return l.left + secondsAfterOrigin / span.perColumn;
}

void DrawOverlaps(cairo_t* cr, const PlotLayout& l, const FigureSpan& span, const ValueScale& scale,
                  const std::vector<TimeSpan>& overlaps) {
  SetColour(cr, kOverlapColour);
  for (const TimeSpan& o : overlaps) {
    const double origin = static_cast<double>(span.origin);
    const double x0 = std::floor(ColumnOf(span, l, o.from - origin));
    const double x1 = std::max(x0 + 1, std::ceil(ColumnOf(span, l, o.to - origin)));
    cairo_rectangle(cr, x0, scale.top, x1 - x0, scale.bottom - scale.top);
  }
  cairo_fill(cr);
}

// Grid lines at the value and time ticks, the frame, the value labels and the channel's name.
void DrawPanelFrame(cairo_t* cr, const PlotLayout& l, const FigureSpan& span,
                    const ValueScale& scale, const std::vector<TimeTick>& timeTicks,
                    const std::string& label) {
  cairo_set_line_width(cr, 1);
  SetColour(cr, kGridColour);
  const double step = NiceStep(scale.high - scale.low, 4);
  const std::vector<double> valueTicks = Ticks(scale.low, scale.high, step);
  for (const double v : valueTicks) {
    cairo_move_to(cr, l.left, std::round(scale.Row(v)) + 0.5);
    cairo_line_to(cr, l.right, std::round(scale.Row(v)) + 0.5);
  }
  for (const TimeTick& t : timeTicks) {
    const double x = std::round(ColumnOf(span, l, t.at)) + 0.5;
    cairo_move_to(cr, x, scale.top);
    cairo_line_to(cr, x, scale.bottom);
  }
  cairo_stroke(cr);
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_rectangle(cr, l.left - 0.5, scale.top - 0.5, l.right - l.left + 1, l.panelHeight + 1);
  cairo_stroke(cr);
  for (const double v : valueTicks)
    TextAt(cr, ValueText(v, step), l.left - 6, scale.Row(v), 1.0, 0.5);
  cairo_save(cr);
  cairo_translate(cr, 18, (scale.top + scale.bottom) / 2.0);
  cairo_rotate(cr, -M_PI / 2);
  cairo_set_font_size(cr, 14);
  TextAt(cr, label, 0, 0, 0.5, 0.5);
  cairo_restore(cr);
}

// The trace in whole pixels (no anti-aliasing), clipped to the panel.
void DrawTrace(cairo_t* cr, const PlotLayout& l, const ValueScale& scale,
               const TraceShapes& shapes) {
  cairo_save(cr);
  cairo_rectangle(cr, l.left, scale.top, l.right - l.left, l.panelHeight);
  cairo_clip(cr);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  SetColour(cr, kTraceColour);
  for (const TraceShapes::Bar& b : shapes.bars)
    cairo_rectangle(cr, b.x, b.top, 1, b.bottom - b.top);
  cairo_fill(cr);
  cairo_set_line_width(cr, 1.5);
  for (const TraceShapes::Line& line : shapes.lines) {
    cairo_move_to(cr, line.x0, line.y0);
    cairo_line_to(cr, line.x1, line.y1);
  }
  cairo_stroke(cr);
  for (std::size_t k = 0; k + 1 < shapes.markers.size(); k += 2) {
    const double x = std::floor(shapes.markers[k]);
    const double y = std::round(shapes.markers[k + 1]);
    cairo_rectangle(cr, x - 2, y - 2, 5, 5);
  }
  cairo_fill(cr);
  cairo_restore(cr);
}

// Under the last panel: each tick's time of day, the date under the first tick and wherever it
// changes, every label inside the figure and clear of the others, and the axis's name.
void DrawTimeAxis(cairo_t* cr, const PlotLayout& l, const FigureSpan& span, double bottom,
                  const std::vector<TimeTick>& timeTicks) {
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_set_font_size(cr, 12);
  // A tick whose label would run into the one before it keeps its grid line only; a date it
  // would have shown goes under the next label drawn.
  constexpr double kLabelSpace = 8; // columns at least between two labels
  double lastRight = -std::numeric_limits<double>::infinity();
  std::string date;
  for (const TimeTick& t : timeTicks) {
    if (!t.date.empty()) date = t.date;
    const double x = ColumnOf(span, l, t.at);
    const PlacedText time = PlaceWithin(cr, t.time, x, l.width);
    const PlacedText day = date.empty() ? time : PlaceWithin(cr, date, x, l.width);
    if (std::min(time.left, day.left) < lastRight + kLabelSpace) continue;
    TextAt(cr, t.time, time.centre, bottom + 14, 0.5, 0.5);
    if (!date.empty()) TextAt(cr, date, day.centre, bottom + 30, 0.5, 0.5);
    date.clear();
    lastRight = std::max(time.right, day.right);
  }
  cairo_set_font_size(cr, 14);
  TextAt(cr, "time (UTC)", (l.left + l.right) / 2.0, bottom + 52, 0.5, 0.5);
}

// About one time tick per 180 columns, so that a label with its date fits between two.
int TimeTickCount(const PlotLayout& l) {
  return std::max(2, (l.right - l.left) / 180);
}

cairo_status_t AppendPng(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

std::string EncodePng(cairo_surface_t* surface) {
  std::string png;
  cairo_surface_flush(surface);
  if (cairo_surface_write_to_png_stream(surface, &AppendPng, &png) != CAIRO_STATUS_SUCCESS) {
    png.clear();
  }
  return png;
}

} // namespace

std::string DrawBandPlot(const BandSummary& summary, const PlotText& text, int width) {
  const int channels = summary.channels();
  const PlotLayout l = LayoutFor(width, channels);
  const FigureSpan span = SpanOf(summary, l.right - l.left);
  const std::vector<TimeSpan> overlaps = OverlappedSpans(summary);
  const std::vector<TimeTick> timeTicks =
      TimeTicks(span.origin, 0.0, span.length, TimeTickCount(l));

  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, l.width, l.height);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  DrawTitle(cr, l, text, overlaps);
  cairo_set_font_size(cr, 12);
  for (int c = 0; c < channels; ++c) {
    const ValueScale scale = ScaleOf(summary, c, l);
    DrawOverlaps(cr, l, span, scale, overlaps);
    DrawPanelFrame(cr, l, span, scale, timeTicks, text.channelLabels[c]);
    DrawTrace(cr, l, scale, TraceOf(summary, c, span, l, scale));
    if (c == channels - 1) DrawTimeAxis(cr, l, span, scale.bottom, timeTicks);
  }
  // A drawing that failed on the way (a text cairo refuses) leaves the rest undrawn: no figure.
  const bool drawn = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
  cairo_destroy(cr);
  std::string png = drawn ? EncodePng(surface) : std::string();
  cairo_surface_destroy(surface);
  return png;
}

} // namespace pyx::k7
