// A figure of one band: a panel per channel, stacked, each scaled on its own, with the channel's
// name and unit on its axis; a shared UTC time axis; a title with line, station, band and start.
// The band is gathered in one pass as the minimum and maximum of runs of scans, the runs growing
// as the band does, so that a band of any length is drawn by minimum and maximum per pixel column
// from a summary of a few thousand runs; segments are kept apart, so a gap is a break. Where a
// column holds a sample or none, samples are joined by lines and marked, so that a short band
// shows every sample; where a segment starts before the one before it ended, the span is shaded.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/k7/run/recording_inspection.h"

namespace pyx::k7 {

// Minimum and maximum of each channel over runs of `scansPerRun` scans of the band's segments.
class BandSummary {
public:
  BandSummary(int channels, double rate, std::size_t maxRuns = 8192);

  void StartSegment(std::int64_t seconds);
  void Append(const float* values, std::int32_t channels, std::int32_t scans);

  struct Segment {
    std::int64_t start = 0;                   // seconds
    std::int64_t scans = 0;                   // scans in the segment
    std::vector<std::vector<float>> min, max; // [channel][run]
  };
  const std::vector<Segment>& segments() const { return segments_; }
  std::int64_t scansPerRun() const { return perRun_; }
  double rate() const { return rate_; }
  int channels() const { return channels_; }
  std::int64_t scans() const { return total_; }

private:
  void Halve(); // merges every two runs of every segment into one
  int channels_;
  double rate_;
  std::size_t maxRuns_;
  std::int64_t perRun_ = 1;
  std::size_t runs_ = 0; // over all segments
  std::int64_t total_ = 0;
  std::vector<Segment> segments_;
};

struct PlotText {
  std::string title; // valid text (valid_text.h): cairo refuses others, and draws no more
  std::vector<std::string> channelLabels; // "Ex [mV at digitiser]"
};

// A stretch of time, in seconds since 1970-01-01 00:00:00 UTC.
struct TimeSpan {
  double from = 0.0, to = 0.0;
};

// Where a segment starts before an earlier one of the band ended: from its start to the earlier
// end (or its own end, where that comes first). The samples of such a span have two times.
std::vector<TimeSpan> OverlappedSpans(const BandSummary& summary);

// Draws the figure into a PNG image of `width` pixels; answers the PNG bytes (empty when cairo
// failed). Overlapped spans are shaded in every panel and named above the panels.
std::string DrawBandPlot(const BandSummary& summary, const PlotText& text, int width);

// Layout of the figure, for tests that look at its pixels.
struct PlotLayout {
  int width, height;
  int left, right;      // the plotting area's columns [left, right)
  int top;              // the first panel's first row
  int panelHeight, gap; // each panel's rows and the rows between panels
  int PanelTop(int channel) const { return top + channel * (panelHeight + gap); }
};
PlotLayout LayoutFor(int width, int channels);

} // namespace pyx::k7
