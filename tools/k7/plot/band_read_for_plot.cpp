#include "tools/k7/plot/band_read_for_plot.h"

#include "tools/k7/run/band_table.h"
#include "tools/k7/run/rate_text.h"
#include "tools/k7/run/stored_text.h"
#include "tools/k7/run/utc_time.h"

namespace pyx::k7 {

namespace {

class Gatherer final : public RecordingObserver {
public:
  // Every segment start moved by `clockOffset` seconds; `row`: the stored row the run keeps, which
  // dates the recording.
  Gatherer(int band, ConverterState& state, const StoredRow& row, std::int64_t clockOffset,
           const std::atomic<bool>& stop)
      : band_(band), state_(state), row_(row), clockOffset_(clockOffset), stop_(stop) {}

  void OnBandOpened(int band, bool opened, std::uint64_t) override {
    if (band != band_ || !opened) return;
    const std::int32_t channels = state_.report.channels;
    summary_ = std::make_unique<BandSummary>(channels, Band(band).rate);
    start_ = StartOfRecording(row_, state_.report.start);
    summary_->StartSegment(start_.seconds + clockOffset_);
  }
  void OnMark(int band, std::int32_t, std::int32_t seconds, std::int32_t) override {
    if (band == band_ && summary_) summary_->StartSegment(start_.Of(seconds) + clockOffset_);
  }
  void OnRecord(int band, const std::int32_t*, const float* values, std::int32_t channels,
                std::int32_t scans) override {
    if (band == band_ && summary_) summary_->Append(values, channels, scans);
  }
  bool StopRequested() const override { return stop_.load(); }
  std::unique_ptr<BandSummary> Take() { return std::move(summary_); }

private:
  int band_;
  ConverterState& state_;
  const StoredRow& row_;
  RecordingStart start_; // of the recording, once its band is opened
  std::int64_t clockOffset_;
  const std::atomic<bool>& stop_;
  std::unique_ptr<BandSummary> summary_;
};

// The unit of the values the host receives, as the CSV's columns name it: millivolts at the
// digitiser's input, after the channel's gain.
constexpr const char* kHostValueUnit = "mV at digitiser";

// " (clock offset +3 s)", " (clock offset -18 s)"; empty without an offset.
std::string ClockOffsetText(std::int64_t clockOffset) {
  if (clockOffset == 0) return "";
  return " (clock offset " + std::string(clockOffset > 0 ? "+" : "") + std::to_string(clockOffset) +
         " s)";
}

} // namespace

BandReadForPlot ReadBandForPlot(const std::string& path, int band, std::int64_t clockOffset,
                                ConverterState& state, const std::atomic<bool>& stop) {
  BandReadForPlot read;
  Inspection& in = read.inspection;
  in.path = path;
  Gatherer gatherer(band, state, in.row, clockOffset, stop);
  {
    const StationReadFor reading(state, nullptr, &in.row);
    in.run = RunRecording(path, state, &gatherer, band);
    FillFromRun(in, state); // the read's account, for the reason and SQLite's message
  }
  read.summary = gatherer.Take();
  return read;
}

PlotText PlotTexts(const BandReadForPlot& read, int band, std::int64_t clockOffset,
                   ReplacedTexts& replaced) {
  const Inspection& in = read.inspection;
  const HeaderFields& header = *in.header;
  PlotText text;
  text.title = "Line " + replaced.Valid(header.line, "the line name of " + in.path) + ", station " +
               StoredText(in.row.columns[kStation]) + ", band " + std::to_string(band) + " (" +
               RateText(Band(band).rate) + "), start " +
               UtcText(header.start.seconds + clockOffset) + ClockOffsetText(clockOffset);
  for (const HeaderChannel& c : header.channels)
    text.channelLabels.push_back(c.Name() + " [" + kHostValueUnit + "]");
  return text;
}

} // namespace pyx::k7
