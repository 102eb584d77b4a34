/*
 * Condenses a stream of multi-channel scans into a bounded list of minimum/maximum pairs and draws
 * them as a PNG with one panel per channel. Append files scans into runs of perRun_ scans within
 * the current segment; when the runs of all segments together reach the limit, Halve merges
 * neighbours and doubles perRun_, so memory stays small while no peak is lost. DrawBandPlot then
 * places each run by its index, reduces the runs to pixel columns and lets Cairo paint them.
 * StartSegment has to precede the scans it dates, because Append writes to the last segment only.
 */
#include "tools/k7/band_plot.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <vector>

#include "tools/k7/utc_time.h"

namespace pyx::k7 {

BandSummary::BandSummary(int channels, double rate, std::size_t maxRuns)
    : channels_(channels), rate_(rate), maxRuns_(maxRuns) {}

void BandSummary::StartSegment(std::int64_t seconds) {
  // A segment that got no scans is re-dated instead of kept, so only the last segment can be
  // empty.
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
  // N of 0 stands for a channel count known only at run time, taken from n.
  const std::size_t channels = N > 0 ? static_cast<std::size_t>(N) : n;
  for (std::int64_t k = 0; k < count; ++k) {
    const float* scan = values + static_cast<std::size_t>(k) * channels;
    for (std::size_t c = 0; c < channels; ++c) {
      // The stored value goes first on purpose: std::min and std::max return their first argument
      // when the comparison is false, so a NaN sample leaves the range as it was.
      lo[c] = std::min(lo[c], scan[c]);
      hi[c] = std::max(hi[c], scan[c]);
    }
  }
}
} // namespace

// Cuts the record at run boundaries. With perRun_ 4 and 6 scans already in the segment, a record
// of 5 scans gives 2 to the half-full run and 3 to a new one.
void BandSummary::Append(const float* values, std::int32_t channels, std::int32_t scans) {
  if (channels != channels_ || channels <= 0) return;
  // Scans that arrive before any StartSegment go into a segment dated 0.
  if (segments_.empty()) StartSegment(0);
  const auto n = static_cast<std::size_t>(channels);
  std::vector<float> lo(n), hi(n);
  std::int64_t i = 0;
  while (i < scans) {
    Segment& seg = segments_.back();
    // The last run is full, or the segment is still empty, so the next scan needs a new run.
    if (seg.scans % perRun_ == 0) {
      if (runs_ >= maxRuns_) {
        Halve();
        // Every segment keeps at least one run: with very many segments, allow more runs.
        if (runs_ * 2 > maxRuns_) maxRuns_ = runs_ * 2;
      }
      // Tested again because Halve doubles perRun_. With 3 scans in runs of 1, halving leaves 2
      // runs of up to 2 scans; 3 % 2 is 1, so the next scan joins the half-full last run and no
      // run is added.
      if (seg.scans % perRun_ == 0) {
        for (std::size_t c = 0; c < n; ++c) {
          // Infinities of opposite sign make the first real sample replace both ends.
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

// Merges runs pairwise within each segment, never across two segments. In a segment all runs but
// the last stay full, which is what lets a run's index give its time.
void BandSummary::Halve() {
  runs_ = 0;
  for (Segment& s : segments_) {
    for (int c = 0; c < channels_; ++c) {
      std::vector<float>& mn = s.min[c];
      std::vector<float>& mx = s.max[c];
      std::size_t k = 0;
      // Works in place: k is i / 2, so a write never lands on a value still to be read. An odd
      // last run is carried over alone, as minima 1, 4, 2 become 1, 2.
      for (std::size_t i = 0; i < mn.size(); i += 2, ++k) {
        mn[k] = i + 1 < mn.size() ? std::min(mn[i], mn[i + 1]) : mn[i];
        mx[k] = i + 1 < mx.size() ? std::max(mx[i], mx[i + 1]) : mx[i];
      }
      mn.resize(k);
      mx.resize(k);
    }
    runs_ += s.min.empty() ? 0 : s.min[0].size();
  }
  // Has to change together with the merge, since run r starts r * perRun_ scans into its segment.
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
  // The last 70 pixels hold the clock labels and the date. Two channels give 60 + 400 + 24 + 70 =
  // 554.
  l.height = l.top + channels * l.panelHeight + (channels - 1) * l.gap + 70;
  return l;
}

namespace {

// A step of 1, 2 or 5 times a power of ten giving about `count` steps over `span`.
double NiceStep(double span, int count) {
  if (!(span > 0)) return 1.0;
  const double raw = span / count;
  const double p = std::pow(10.0, std::floor(std::log10(raw)));
  for (const double m : {1.0, 2.0, 5.0, 10.0}) {
    if (m * p >= raw) return m * p;
  }
  // Reached only when rounding in log10 or pow leaves p slightly too small.
  return 10.0 * p;
}

// Time steps in seconds that read well on a clock.
double TimeStep(double span, int count) {
  const double raw = span / count;
  // Takes the first step not below the raw one: an hour in 8 parts is 450 s, which becomes 600 s.
  for (const double s : {1.0, 2.0, 5.0, 10.0, 15.0, 30.0, 60.0, 120.0, 300.0, 600.0, 900.0, 1800.0,
                         3600.0, 7200.0, 10800.0, 21600.0, 43200.0, 86400.0}) {
    if (s >= raw) return s;
  }
  if (raw < 1.0) return NiceStep(span, count);
  // Beyond a day the step is a whole number of days; 100000 s becomes 172800 s.
  return std::ceil(raw / 86400.0) * 86400.0;
}

// The multiples of `step` from the first at or above `from` to the last at or below `to`, each
// computed from its index: a running sum of steps drifts, and can step past the last one.
std::vector<double> Ticks(double from, double to, double step) {
  std::vector<double> ticks;
  if (!(step > 0)) return ticks;
  const double first = std::ceil(from / step);
  for (std::int64_t k = 0;; ++k) {
    const double v = (first + static_cast<double>(k)) * step;
    // The negated test also ends the loop if v is NaN.
    if (!(v <= to)) break;
    ticks.push_back(v);
  }
  return ticks;
}

std::string ValueText(double v, double step) {
  char buf[32];
  // Just enough decimals to tell neighbouring ticks apart: step 0.5 gives 1, step 0.02 gives 2.
  const int decimals = step >= 1 ? 0 : static_cast<int>(std::ceil(-std::log10(step)));
  // A value within a millionth of a step of zero is printed as plain zero, without rounding
  // residue or a minus sign.
  std::snprintf(buf, sizeof buf, "%.*f", decimals, std::fabs(v) < step * 1e-6 ? 0.0 : v);
  return buf;
}

std::string ClockText(double seconds, double step) {
  // Floor, not truncation, so that a negative time such as -0.5 belongs to second -1.
  const double whole = std::floor(seconds);
  const CivilTime c = ToCivil(static_cast<std::int64_t>(whole));
  char buf[48];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", c.hour, c.minute, c.second);
  std::string s = buf;
  if (step < 1.0) {
    const int decimals = static_cast<int>(std::ceil(-std::log10(step)));
    std::snprintf(buf, sizeof buf, "%.*f", decimals, seconds - whole);
    s += std::string(buf).substr(1);
  }
  return s;
}

// Alignment is a fraction of the inked box: 0 puts its left or top edge at the point, 0.5 its
// centre, 1 its right or bottom edge. Subtracting the bearings removes the offset between Cairo's
// text origin and the ink.
void TextAt(cairo_t* cr, const std::string& text, double x, double y, double alignX,
            double alignY) {
  cairo_text_extents_t e;
  cairo_text_extents(cr, text.c_str(), &e);
  cairo_move_to(cr, x - e.width * alignX - e.x_bearing, y - e.height * alignY - e.y_bearing);
  cairo_show_text(cr, text.c_str());
}

// Cairo hands over the PNG in successive pieces; closure is the string that collects them.
cairo_status_t AppendPng(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

} // namespace

std::string DrawBandPlot(const BandSummary& summary, const PlotText& text, int width) {
  const int channels = summary.channels();
  const PlotLayout l = LayoutFor(width, channels);
  const auto& segments = summary.segments();
  const double rate = summary.rate();

  // The time span: from the earliest segment start to the latest segment end.
  double t0 = std::numeric_limits<double>::infinity();
  double t1 = -t0;
  for (const auto& s : segments) {
    // An empty segment has a start but no data and would stretch the axis for nothing.
    if (s.scans == 0) continue;
    t0 = std::min(t0, static_cast<double>(s.start));
    t1 = std::max(t1, static_cast<double>(s.start) + static_cast<double>(s.scans) / rate);
  }
  if (!(t1 > t0)) t1 = t0 + 1.0 / rate;
  // This is width - 150, so the width has to be above 150 to leave any column.
  const int columns = l.right - l.left;
  const double perColumn = (t1 - t0) / columns;

  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, l.width, l.height);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);

  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_set_font_size(cr, 17);
  TextAt(cr, text.title, l.width / 2.0, 28, 0.5, 0.5);
  cairo_set_font_size(cr, 12);

  const double timeStep = TimeStep(t1 - t0, 8);
  for (int c = 0; c < channels; ++c) {
    const int top = l.PanelTop(c);
    const int bottom = top + l.panelHeight;
    // Per pixel column: minimum and maximum of the runs that start in it, and the segment of
    // the last such run (columns of different segments are not joined).
    std::vector<float> lo(static_cast<std::size_t>(columns),
                          std::numeric_limits<float>::infinity());
    std::vector<float> hi(static_cast<std::size_t>(columns),
                          -std::numeric_limits<float>::infinity());
    std::vector<int> segmentOf(static_cast<std::size_t>(columns), -1);
    float vmin = std::numeric_limits<float>::infinity();
    float vmax = -vmin;
    for (std::size_t si = 0; si < segments.size(); ++si) {
      const auto& s = segments[si];
      const auto& mn = s.min[c];
      const auto& mx = s.max[c];
      for (std::size_t r = 0; r < mn.size(); ++r) {
        const double t =
            static_cast<double>(s.start) + static_cast<double>(r) * summary.scansPerRun() / rate;
        int col = static_cast<int>((t - t0) / perColumn);
        // Keeps the index inside the arrays if rounding pushes a run at the edge one column out.
        col = std::clamp(col, 0, columns - 1);
        lo[col] = std::min(lo[col], mn[r]);
        hi[col] = std::max(hi[col], mx[r]);
        segmentOf[col] = static_cast<int>(si);
        vmin = std::min(vmin, mn[r]);
        vmax = std::max(vmax, mx[r]);
      }
    }
    // No run gave a usable value; the range becomes 0 to 0 and is widened below.
    if (!(vmax >= vmin)) vmin = vmax = 0;
    double a = vmin;
    double b = vmax;
    // A flat trace would make y divide by nearly zero. A constant 5 gets the range 4 to 6, and 3.9
    // to 6.1 after padding.
    if (b - a < 1e-6) {
      a -= 1;
      b += 1;
    }
    const double pad = (b - a) * 0.05;
    a -= pad;
    b += pad;
    const auto y = [&](double v) { return bottom - (v - a) / (b - a) * l.panelHeight; };

    // Frame, grid and labels.
    cairo_set_line_width(cr, 1);
    cairo_set_source_rgb(cr, 0.88, 0.88, 0.88);
    const double step = NiceStep(b - a, 4);
    const std::vector<double> valueTicks = Ticks(a, b, step);
    const std::vector<double> timeTicks = Ticks(t0, t1, timeStep);
    for (const double v : valueTicks) {
      // Cairo coordinates fall on pixel edges, so the half pixel makes a line of width 1 fill one
      // pixel row instead of blurring over two.
      cairo_move_to(cr, l.left, std::round(y(v)) + 0.5);
      cairo_line_to(cr, l.right, std::round(y(v)) + 0.5);
      cairo_stroke(cr);
    }
    for (const double t : timeTicks) {
      const double x = std::round(l.left + (t - t0) / perColumn) + 0.5;
      cairo_move_to(cr, x, top);
      cairo_line_to(cr, x, bottom);
      cairo_stroke(cr);
    }
    cairo_set_source_rgb(cr, 0, 0, 0);
    // The frame lies just outside the plot area and covers no data column.
    cairo_rectangle(cr, l.left - 0.5, top - 0.5, columns + 1, l.panelHeight + 1);
    cairo_stroke(cr);
    for (const double v : valueTicks) {
      TextAt(cr, ValueText(v, step), l.left - 6, y(v), 1.0, 0.5);
    }
    cairo_save(cr);
    cairo_translate(cr, 18, top + l.panelHeight / 2.0);
    // A quarter turn anticlockwise, so the label reads from bottom to top; channelLabels needs an
    // entry for each channel.
    cairo_rotate(cr, -M_PI / 2);
    cairo_set_font_size(cr, 14);
    TextAt(cr, text.channelLabels[c], 0, 0, 0.5, 0.5);
    cairo_restore(cr);

    // The trace: a bar per column from minimum to maximum, reaching back to the previous column
    // of the same segment so that a steep trace stays one line.
    cairo_save(cr);
    cairo_rectangle(cr, l.left, top, columns, l.panelHeight);
    cairo_clip(cr);
    cairo_set_source_rgb(cr, 0.0, 0.25, 0.65);
    for (int col = 0; col < columns; ++col) {
      // No run starts in this column.
      if (segmentOf[col] < 0) continue;
      double from = lo[col];
      double to = hi[col];
      if (col > 0 && segmentOf[col - 1] == segmentOf[col]) {
        // After a column of 1 to 2, a column of 5 to 6 is drawn from 2 to 6 and touches it; ranges
        // that already overlap stay unchanged.
        from = std::min<double>(from, hi[col - 1]);
        to = std::max<double>(to, lo[col - 1]);
      }
      const double yTop = std::floor(y(to));
      const double yBottom = std::ceil(y(from));
      // At least one pixel high, so that a constant trace remains visible.
      cairo_rectangle(cr, l.left + col, yTop, 1, std::max(1.0, yBottom - yTop));
    }
    cairo_fill(cr);
    cairo_restore(cr);

    // The time axis under the last panel.
    if (c == channels - 1) {
      for (const double t : timeTicks) {
        const double x = l.left + (t - t0) / perColumn;
        TextAt(cr, ClockText(t, timeStep), x, bottom + 16, 0.5, 0.5);
      }
      // The date is that of the start of the span, even when the ticks run past midnight.
      const CivilTime day = ToCivil(static_cast<std::int64_t>(std::floor(t0)));
      char date[64];
      std::snprintf(date, sizeof date, "UTC, %04lld-%02d-%02d", static_cast<long long>(day.year),
                    day.month, day.day);
      cairo_set_font_size(cr, 14);
      TextAt(cr, date, (l.left + l.right) / 2.0, bottom + 42, 0.5, 0.5);
      cairo_set_font_size(cr, 12);
    }
  }

  cairo_destroy(cr);
  std::string png;
  cairo_surface_flush(surface);
  // An empty string tells the caller that drawing failed. Cairo ignores drawing on a surface it
  // could not create, so that failure also surfaces here.
  if (cairo_surface_write_to_png_stream(surface, &AppendPng, &png) != CAIRO_STATUS_SUCCESS) {
    png.clear();
  }
  cairo_surface_destroy(surface);
  return png;
}

} // namespace pyx::k7
