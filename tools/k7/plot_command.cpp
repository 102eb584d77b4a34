// k7 plot: one band of a recording as a PNG figure, from the values the host receives. Only that
// band's file is read, once.
#include <cstdio>

#include <sqlite3.h>

#include "tools/k7/band_end_text.h"
#include "tools/k7/band_plot.h"
#include "tools/k7/band_table.h"
#include "tools/k7/commands.h"
#include "tools/k7/inspect_report.h"
#include "tools/k7/output_files.h"
#include "tools/k7/recording_paths.h"
#include "tools/k7/utc_time.h"

#include <filesystem>

namespace pyx::k7 {
namespace {

// Turns the converter's callbacks for one band into a BandSummary. Opening the band creates the
// summary and its first segment, each mark starts another segment, and each record is appended to
// the latest one. RunPlot hands it to RunRecording and reads the summary once that call returns.
class Gatherer final : public RecordingObserver {
public:
  // Every segment start moved by `clockOffset` seconds.
  Gatherer(int band, ConverterState& state, std::int64_t clockOffset)
      : band_(band), state_(state), clockOffset_(clockOffset) {}

  void OnBandOpened(int band, bool opened, std::uint64_t) override {
    // After a failed open summary_ stays null, which makes the later callbacks do nothing and
    // tells RunPlot that nothing was gathered.
    if (band != band_ || !opened) return;
    const std::int32_t channels = state_.report.channels;
    summary_ = std::make_unique<BandSummary>(channels, Band(band).rate);
    // Records can come before any mark, so the first segment takes the recording's own start,
    // which the converter's report must hold by now.
    summary_->StartSegment(state_.report.start + clockOffset_);
  }
  void OnMark(int band, std::int32_t, std::int32_t seconds, std::int32_t) override {
    // The 64-bit offset widens the 32-bit seconds before the sum, so a late time plus an offset
    // does not wrap.
    if (band == band_ && summary_) summary_->StartSegment(seconds + clockOffset_);
  }
  void OnRecord(int band, const std::int32_t*, const float* values, std::int32_t channels,
                std::int32_t scans) override {
    if (band == band_ && summary_) summary_->Append(values, channels, scans);
  }
  // Still owned by the gatherer: the pointer is good only while the gatherer lives.
  const BandSummary* summary() const { return summary_.get(); }

private:
  int band_;
  ConverterState& state_;
  std::int64_t clockOffset_;
  std::unique_ptr<BandSummary> summary_;
};

// Cuts fractions off rather than rounding: 24000 gives "24 kHz", 2400 gives "2400 Hz".
std::string RateText(double rate) {
  return rate >= 24000 ? std::to_string(static_cast<long long>(rate / 1000)) + " kHz"
                       : std::to_string(static_cast<long long>(rate)) + " Hz";
}

} // namespace

// Arguments and the output folder are checked before the recording is read, and those failures
// answer kExitUsage; later ones answer kExitIncomplete.
int RunPlot(const PlotOptions& options) {
  const RecordingPaths paths = ExpandRecordingPaths({options.path});
  if (!paths.problems.empty()) {
    for (const PathProblem& p : paths.problems)
      Complain(p.Line());
    return kExitUsage;
  }
  if (paths.recordings.size() != 1) {
    Complain(options.path + ": names " + std::to_string(paths.recordings.size()) +
             " recordings; plot takes one");
    return kExitUsage;
  }
  const std::string& path = paths.recordings.front();
  namespace fs = std::filesystem;
  const fs::path out(options.out);
  // A bare "fig.png" has no parent path, so it goes to the current folder; "figs/" has a folder
  // but no file name and is refused below.
  const std::string folder = out.has_parent_path() ? out.parent_path().string() : ".";
  const std::string problem = CheckOutputFolder(folder);
  if (problem.empty() == false || !out.has_filename()) {
    Complain(options.out + ": " + (problem.empty() ? "no file name" : folder + ": " + problem));
    return kExitUsage;
  }

  sqlite3_initialize();
  ConverterState state;
  Gatherer gatherer(options.band, state, options.clockOffset);
  const RecordingRun run = RunRecording(path, state, &gatherer, options.band);
  sqlite3_shutdown();
  Inspection in;
  in.path = path;
  in.run = run;
  const std::string skip = in.SkipReason();
  if (!skip.empty()) {
    Complain(path + ": skipped: " + skip + "; nothing to plot");
    return kExitIncomplete;
  }
  // Bands count from 1 and the array from 0, so band 3 is at index 2.
  const BandReport& report = run.report.bands.bands[options.band - 1];
  const BandSummary* summary = gatherer.summary();
  // Null means the band never opened; zero scans means it opened but no record came.
  if (summary == nullptr || summary->scans() == 0) {
    Complain(path + ": band " + std::to_string(options.band) +
             " delivered nothing: " + DescribeEnd(report));
    return kExitIncomplete;
  }

  const HeaderFields header = ReadHeaderFields(run.header, state.station.channelType);
  PlotText text;
  // The station as the database stores it (64-bit), not the header's 32-bit reading of it.
  const std::string station = StoredText(ReadStoredRow(path).columns[kStation]);
  // The start is moved by the same offset as the segments, so title and time axis agree.
  text.title = "Line " + header.line + ", station " + station + ", band " +
               std::to_string(options.band) + " (" + RateText(Band(options.band).rate) +
               "), start " + UtcText(header.start + options.clockOffset);
  for (const HeaderChannel& c : header.channels)
    text.channelLabels.push_back(c.Name() + " [mV]");
  const std::string png = DrawBandPlot(*summary, text, options.width);
  if (png.empty()) {
    Complain(options.out + ": the figure could not be drawn");
    return kExitIncomplete;
  }
  OutputFile file(folder, out.filename().string());
  file.Write(png);
  if (!file.Commit()) {
    Complain(options.out + ": cannot be written: " + file.error());
    return kExitIncomplete;
  }
  // Printed only after the commit succeeded, so a path on stdout names a figure that was kept.
  std::printf("%s\n", file.path().c_str());
  std::fflush(stdout);
  // A band cut short still leaves its figure on disk, but the exit code tells a script that it is
  // partial.
  if (report.end != BandEnd::kEndOfFile) {
    Complain(path + ": band " + std::to_string(options.band) +
             " ended early: " + DescribeEnd(report));
    return kExitIncomplete;
  }
  return kExitComplete;
}

} // namespace pyx::k7
