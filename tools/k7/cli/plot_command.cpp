// k7 plot: one band of a recording as a PNG figure, from the values the host receives. Only that
// band's file is read, once.
#include <atomic>
#include <cstdio>

#include <sqlite3.h>

#include "platform/run_termination.h"

#include "tools/k7/cli/commands.h"
#include "tools/k7/cli/messages.h"
#include "tools/k7/inspect/inspect_report.h"
#include "tools/k7/output/output_files.h"
#include "tools/k7/output/output_safety.h"
#include "tools/k7/plot/band_plot.h"
#include "tools/k7/run/band_end_text.h"
#include "tools/k7/run/band_table.h"
#include "tools/k7/run/rate_text.h"
#include "tools/k7/run/recording_paths.h"
#include "tools/k7/run/utc_time.h"
#include "tools/k7/run/valid_text.h"

#include <filesystem>

namespace pyx::k7 {
namespace {

class Gatherer final : public RecordingObserver {
public:
  // Every segment start moved by `clockOffset` seconds.
  Gatherer(int band, ConverterState& state, std::int64_t clockOffset, const std::atomic<bool>& stop)
      : band_(band), state_(state), clockOffset_(clockOffset), stop_(stop) {}

  void OnBandOpened(int band, bool opened, std::uint64_t) override {
    if (band != band_ || !opened) return;
    const std::int32_t channels = state_.report.channels;
    summary_ = std::make_unique<BandSummary>(channels, Band(band).rate);
    summary_->StartSegment(state_.report.start + clockOffset_);
  }
  void OnMark(int band, std::int32_t, std::int32_t seconds, std::int32_t) override {
    if (band == band_ && summary_) summary_->StartSegment(seconds + clockOffset_);
  }
  void OnRecord(int band, const std::int32_t*, const float* values, std::int32_t channels,
                std::int32_t scans) override {
    if (band == band_ && summary_) summary_->Append(values, channels, scans);
  }
  bool StopRequested() const override { return stop_.load(); }
  const BandSummary* summary() const { return summary_.get(); }

private:
  int band_;
  ConverterState& state_;
  std::int64_t clockOffset_;
  const std::atomic<bool>& stop_;
  std::unique_ptr<BandSummary> summary_;
};

// The output file checked before the recording is read: the one line that refuses it, or empty.
std::string CheckPlotOutput(const RecordingList& recordings, const std::string& folder,
                            const std::filesystem::path& out, bool overwrite) {
  const std::string name = out.filename().string();
  if (name.empty() || name == "." || name == "..") return out.string() + ": no file name";
  const OutputFolderProbe probe = ProbeOutputFolder(folder);
  if (!probe.problem.empty()) return out.string() + ": " + folder + ": " + probe.problem;
  PlannedOutputs plan;
  plan.folder = out.has_parent_path() ? folder : "";
  plan.recordings = &recordings;
  plan.namesOf = [&name](std::size_t) { return std::vector<std::string>{name}; };
  plan.overwrite = overwrite;
  plan.namesIgnoreCase = probe.namesIgnoreCase;
  return CheckPlannedOutputs(plan);
}

} // namespace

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
  const std::string path = paths.recordings.front();
  namespace fs = std::filesystem;
  const fs::path out(options.out);
  const std::string folder = out.has_parent_path() ? out.parent_path().string() : ".";
  const std::string refused = CheckPlotOutput(paths.recordings, folder, out, options.overwrite);
  if (!refused.empty()) {
    Complain(refused);
    return kExitUsage;
  }
  std::atomic<bool> stop{false};
  RedirectTerminationRequests(stop);

  sqlite3_initialize();
  ConverterState state;
  Gatherer gatherer(options.band, state, options.clockOffset, stop);
  StoredRow row; // the row as the converter's read found it
  RecordingRun run;
  {
    const StationReadFor read(state, nullptr, &row);
    run = RunRecording(path, state, &gatherer, options.band);
  }
  sqlite3_shutdown();
  const auto interrupted = [] {
    TerminationCleanupDone();
    Complain("interrupted: nothing written");
    return kExitIncomplete;
  };
  if (stop.load()) return interrupted();
  Inspection in;
  in.path = path;
  in.run = run;
  FillFromRun(in, state); // the read's account, for the reason and SQLite's message
  if (!in.SkipReason().empty()) {
    Complain(in.SkipLine() + "; nothing to plot");
    return kExitIncomplete;
  }
  const BandReport& report = run.report.bands.bands[options.band - 1];
  const BandSummary* summary = gatherer.summary();
  if (summary == nullptr || summary->scans() == 0) {
    Complain(path + ": band " + std::to_string(options.band) +
             " delivered nothing: " + DescribeEnd(report));
    return kExitIncomplete;
  }

  const HeaderFields header = ReadHeaderFields(run.header, state.station.channelType);
  PlotText text;
  // The station as the database stores it (64-bit), not the header's 32-bit reading of it; the
  // line as valid text, which the figure's text takes.
  const std::string station = StoredText(row.columns[kStation]);
  ReplacedTexts replaced;
  text.title = "Line " + replaced.Valid(header.line, "the line name of " + path) + ", station " +
               station + ", band " + std::to_string(options.band) + " (" +
               RateText(Band(options.band).rate) + "), start " +
               UtcText(header.start + options.clockOffset);
  for (const HeaderChannel& c : header.channels)
    text.channelLabels.push_back(c.Name() + " [mV]");
  const std::string png = DrawBandPlot(*summary, text, options.width);
  if (png.empty()) {
    Complain(options.out + ": the figure could not be drawn");
    return kExitIncomplete;
  }
  OutputFile file(folder, out.filename().string());
  file.Write(png);
  if (stop.load()) {
    file.Discard();
    return interrupted();
  }
  if (!file.Commit(options.overwrite)) {
    Complain(options.out + ": cannot be written: " + file.error());
    return kExitIncomplete;
  }
  std::printf("%s\n", file.path().c_str());
  std::fflush(stdout);
  if (!replaced.empty()) Complain(replaced.Note(file.path()));
  if (report.end != BandEnd::kEndOfFile) {
    Complain(path + ": band " + std::to_string(options.band) +
             " ended early: " + DescribeEnd(report));
    return kExitIncomplete;
  }
  return kExitComplete;
}

} // namespace pyx::k7
