// k7 report: a survey's data-quality report, pages a browser opens and report.json for scripts
// (docs/k7-report.md), written into the output folder with the export's safety: the run is
// checked before anything is written (output_safety.h: never over an input, no existing output
// replaced without --overwrite), every file is written under a temporary name and renamed into
// place once all are complete, and a request to end the run removes what was not committed.
// The station rows are read first (a station's page is named by its code), then every band's
// figures, a band a task, by --jobs workers that also measure the bands' stretches.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <system_error>

#include <sqlite3.h>

#include "platform/run_termination.h"
#include "platform/terminal.h"
#include "platform/worker_threads.h"
#include "tools/k7/cli/commands.h"
#include "tools/k7/cli/messages.h"
#include "tools/k7/cli/progress_bar.h"
#include "tools/k7/export/export_plan.h"
#include "tools/k7/output/output_files.h"
#include "tools/k7/output/output_safety.h"
#include "tools/k7/report/report_json_stream.h"
#include "tools/k7/report/report_pages.h"
#include "tools/k7/report/survey_figures.h"
#include "tools/k7/report/suspect_channels.h"
#include "tools/k7/run/band_end_text.h"
#include "tools/k7/run/recording_paths.h"

namespace pyx::k7 {
namespace {

struct PlannedReport {
  ExportSelection selection;
  RecordingPaths paths;
  ExportTables tables;
  OutputFolderProbe folder;
};

// The outputs of the run, relative to the output folder: the first recording also names the
// index and report.json; each names its station's page (recordings of one station share it).
std::vector<std::string> OutputsOf(const std::vector<RecordingSection>& survey, std::size_t i) {
  std::vector<std::string> names{survey[i].page};
  if (i == 0) names.insert(names.begin(), {"index.html", "report.json"});
  return names;
}

std::string CheckReportOutputs(const ExportOptions& options, const PlannedReport& plan,
                               const std::vector<RecordingSection>& survey) {
  PlannedOutputs outputs;
  outputs.folder = options.out;
  outputs.recordings = &plan.paths.recordings;
  if (!options.stations.empty()) outputs.tables.push_back({options.stations, "the station table"});
  if (!options.coilCalibration.empty()) {
    for (std::string& file : CoilTableFiles(options.coilCalibration))
      outputs.tables.push_back({std::move(file), "a coil calibration table"});
  }
  outputs.namesOf = [&survey](std::size_t i) { return OutputsOf(survey, i); };
  outputs.overwrite = options.overwrite;
  outputs.namesIgnoreCase = plan.folder.namesIgnoreCase;
  return CheckPlannedOutputs(outputs);
}

// The lines that refuse the run before a band is read, or none.
std::vector<std::string> PlanReport(const ExportOptions& options, PlannedReport& plan) {
  const std::string wrong = CheckExportOptions(options, plan.selection);
  if (!wrong.empty()) return {wrong};
  plan.paths = ExpandRecordingPaths(options.paths, options.recursive);
  if (!plan.paths.problems.empty()) {
    std::vector<std::string> lines;
    for (const PathProblem& p : plan.paths.problems)
      lines.push_back(p.Line());
    return lines;
  }
  plan.folder = ProbeOutputFolder(options.out);
  if (!plan.folder.problem.empty()) return {options.out + ": " + plan.folder.problem};
  const std::string problem = LoadExportTables(options, plan.tables);
  if (!problem.empty()) return {problem};
  return {};
}

// The pages under their temporary names, one at a time (each page's text goes once written), then
// every file renamed into place, report.json (written as the bands were read) after the index;
// false with the line said where one could not be written (nothing of the run is then committed
// but what came before).
bool WriteReport(const std::string& out, const std::vector<RecordingSection>& survey,
                 const std::vector<SuspectChannel>& suspects, const ExportOptions& options,
                 const TimeWindow& window, OutputFile& json, const std::atomic<bool>& stop) {
  if (!json.ok()) {
    Complain(CannotWrite(json));
    return false;
  }
  std::vector<std::unique_ptr<OutputFile>> pages;
  const auto write = [&pages, &stop](const std::string& folder, const std::string& name,
                                     const std::string& text) {
    pages.push_back(std::make_unique<OutputFile>(folder, name));
    OutputFile& page = *pages.back();
    page.Write(text);
    if (!page.Close()) {
      Complain(CannotWrite(page));
      return false;
    }
    return !stop.load();
  };
  if (!write(out, "index.html", IndexPage(survey, suspects, options.clockOffset, window)))
    return false;
  const std::string stations = (std::filesystem::path(out) / "stations").string();
  std::map<std::string, bool> written;
  for (std::size_t i = 0; i < survey.size(); ++i) {
    if (written[survey[i].page]) continue;
    written[survey[i].page] = true;
    if (!write(stations, survey[i].station + ".html",
               StationPage(survey, i, suspects, options.clockOffset, window)))
      return false;
  }
  std::vector<OutputFile*> order{pages.front().get(), &json};
  for (std::size_t i = 1; i < pages.size(); ++i)
    order.push_back(pages[i].get());
  for (OutputFile* file : order) {
    if (stop.load()) return false;
    if (!file->Commit(options.overwrite)) {
      Complain(CannotWrite(*file));
      return false;
    }
    std::printf("%s\n", file->path().c_str());
  }
  std::fflush(stdout);
  return true;
}

// The line that says which bands of a recording read were not read to their file's end, and how
// each ended; empty where every band was (or the recording was skipped, which its own line says).
std::string BandsEndedEarly(const RecordingSection& r) {
  if (!r.skip.empty() || r.complete) return "";
  std::string line = r.path + ": not every byte was read";
  for (const BandSection& b : r.bands) {
    const BandReport& report = b.inspected().report;
    if (report.end == BandEnd::kEndOfFile) continue;
    line += "; band " + std::to_string(b.band) + ": " + DescribeEnd(report);
  }
  return line;
}

} // namespace

int RunReport(const ExportOptions& options) {
  const auto plan = std::make_unique<PlannedReport>();
  const std::vector<std::string> refused = PlanReport(options, *plan);
  if (!refused.empty()) {
    for (const std::string& line : refused)
      Complain(line);
    return kExitUsage;
  }
  std::atomic<bool> stop{false};
  RedirectTerminationRequests(stop);
  sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
  sqlite3_initialize();

  SurveyRequest request;
  request.bands = plan->selection.bands;
  request.stations = options.stations.empty() ? nullptr : &plan->tables.stations;
  request.coils = options.coilCalibration.empty() ? nullptr : &plan->tables.coils;
  request.clockOffset = options.clockOffset;
  request.window = plan->selection.Window();
  request.stop = &stop;
  std::vector<RecordingSection> survey = ReadSurveyRows(plan->paths.recordings, request);
  const std::string unsafe = CheckReportOutputs(options, *plan, survey);
  if (!unsafe.empty()) {
    sqlite3_shutdown();
    TerminationCleanupDone();
    Complain(unsafe);
    return kExitUsage;
  }

  // Every worker reads bands while any is left and measures their stretches (survey_figures.h):
  // as many as asked (one per processor by default), but no more than the processors or the
  // bands, whichever is more, so that the stretches in flight stay a few per processor.
  const std::size_t bands = plan->paths.recordings.size() * 5;
  const auto processors = static_cast<std::size_t>(ProcessorCount());
  const std::size_t asked = options.jobs > 0 ? static_cast<std::size_t>(options.jobs) : processors;
  request.jobs = static_cast<int>(std::min(asked, std::max(bands, processors)));
  ProgressBar bar(
      StandardErrorIsTerminal() ? BandBytes(plan->paths.recordings, plan->selection.bands) : 0,
      "report");
  const bool drawOnWorker = request.jobs == 1;
  request.bytesRead = [&bar, drawOnWorker](std::uint64_t bytes) {
    bar.Add(bytes);
    if (drawOnWorker) bar.Draw();
  };
  request.tick = [&bar] { bar.Draw(); };
  // report.json is written as the bands are read; the pages once all are.
  OutputFile json(options.out, "report.json");
  ReportJsonStream stream(json, survey, options.clockOffset, request.window);
  request.bandRead = [&stream](std::size_t r, std::size_t b) { stream.BandRead(r, b); };
  request.recordingRead = [&stream](std::size_t r) { stream.RecordingRead(r); };
  FftPlans plans;
  ReadSurveyFigures(survey, request, plans);
  bar.Finish();
  sqlite3_shutdown();

  bool written = false;
  if (!stop.load()) {
    std::error_code ec;
    std::filesystem::create_directory(std::filesystem::path(options.out) / "stations", ec);
    const std::vector<SuspectChannel> suspects = SuspectChannels(survey);
    stream.Finish(suspects);
    written = WriteReport(options.out, survey, suspects, options, request.window, json, stop);
  }
  json.Discard();
  if (stop.load()) Complain("interrupted: the report's files were removed");
  TerminationCleanupDone();
  bool complete = written && !stop.load();
  for (const RecordingSection& r : survey) {
    if (!r.skip.empty()) Complain(r.skip);
    const std::string ended = BandsEndedEarly(r);
    if (!ended.empty() && !stop.load()) Complain(ended);
    complete = complete && r.complete;
  }
  return complete ? kExitComplete : kExitIncomplete;
}

} // namespace pyx::k7
