// k7 export: every named recording into the output folder, one recording per worker, each worker
// with its own converter state. SQLite is initialised once for the whole run. Before anything is
// written the run's outputs are checked (output_safety.h). A recording's state lives from its
// first band's start to its last band's end, and what each recording says is printed as soon as
// it and every earlier one are done, in the order of the recordings, whatever order the workers
// finish in: a survey of any number of recordings runs in the same memory. The files are the same
// bytes whatever the number of workers.
#include <atomic>
#include <cstdio>
#include <memory>
#include <tuple>

#include <sqlite3.h>

#include "platform/run_termination.h"
#include "platform/terminal.h"
#include "platform/worker_threads.h"
#include "tools/k7/channel_codes.h"
#include "tools/k7/coil_calibration.h"
#include "tools/k7/commands.h"
#include "tools/k7/export_selection.h"
#include "tools/k7/mseed_writer.h"
#include "tools/k7/ordered_results.h"
#include "tools/k7/output_claims.h"
#include "tools/k7/output_files.h"
#include "tools/k7/output_names.h"
#include "tools/k7/output_safety.h"
#include "tools/k7/output_set.h"
#include "tools/k7/progress_bar.h"
#include "tools/k7/recording_export.h"
#include "tools/k7/recording_paths.h"
#include "tools/k7/station_table.h"

namespace pyx::k7 {
namespace {

class ProgressFeed final : public RecordingObserver {
public:
  explicit ProgressFeed(ProgressBar& bar) : bar_(bar) {}
  void OnBytesRead(std::uint64_t bytes) override { bar_.Add(bytes); }

private:
  ProgressBar& bar_;
};

// The options that say what to export, checked and read into `selection`: the line that refuses
// the run, or empty.
std::string CheckExportOptions(const ExportOptions& options, ExportSelection& selection) {
  if (!ValidNetworkCode(options.network)) {
    return "--network " + options.network + ": a network code is 1 or 2 letters or digits";
  }
  if (options.layout == OutputLayout::kSds && options.format != ExportFormat::kMiniSeed) {
    return "--layout sds: the SDS layout holds miniSEED; use it with --to mseed";
  }
  if (options.bands) {
    const std::string wrong = ParseBandList(*options.bands, selection.bands);
    if (!wrong.empty()) return "--bands " + *options.bands + ": " + wrong;
  }
  for (const auto& [name, text, at] : {std::tuple{"--start", &options.start, &selection.start},
                                       std::tuple{"--end", &options.end, &selection.end}}) {
    if (!*text) continue;
    const std::string wrong = ParseUtcTime(**text, *at);
    if (!wrong.empty()) return std::string(name) + " " + **text + ": " + wrong;
  }
  if (selection.start >= selection.end) {
    return "--start " + options.start.value_or("") + " --end " + options.end.value_or("") +
           ": the window's start must come before its end";
  }
  return "";
}

// The command line's recordings and output folder, checked: the lines that refuse the run (one
// per unusable argument), or none.
std::vector<std::string> CheckExportArguments(const ExportOptions& options, RecordingPaths& paths) {
  paths = ExpandRecordingPaths(options.paths, options.recursive);
  if (!paths.problems.empty()) {
    std::vector<std::string> lines;
    for (const PathProblem& p : paths.problems)
      lines.push_back(p.Line());
    return lines;
  }
  const OutputFolderProbe folder = ProbeOutputFolder(options.out);
  if (!folder.problem.empty()) return {options.out + ": " + folder.problem};
  PlannedOutputs plan;
  plan.folder = options.out;
  plan.recordings = &paths.recordings;
  // The SDS layout's day files are known once the data are read (the run's claims keep two
  // recordings from one day file); its StationXML is known now.
  plan.namesOf = [&](std::size_t i) {
    const std::string base = BaseName(paths.recordings[i]);
    if (options.layout == OutputLayout::kSds) return std::vector<std::string>{StationXmlName(base)};
    return OutputSet(base, options.format);
  };
  // A recording's names are its base name and fixed endings.
  plan.collisionKey = [&](std::size_t i) { return BaseName(paths.recordings[i]); };
  plan.overwrite = options.overwrite;
  plan.namesIgnoreCase = folder.namesIgnoreCase;
  const std::string refused = CheckPlannedOutputs(plan);
  if (!refused.empty()) return {refused};
  return {};
}

// The recordings' exports, a task per band: the worker that takes a recording's first task makes
// its export, the one that ends its fifth band finishes it (its StationXML, then every file
// renamed into place) and lets it go. After a stop, recordings not begun are left alone.
class ExportTasks {
public:
  ExportTasks(const RecordingList& recordings, const ExportSettings& settings,
              OrderedResults& results)
      : recordings_(recordings), settings_(settings), results_(results), count_(recordings.size()),
        exports_(new std::atomic<RecordingExport*>[count_]),
        bandsLeft_(new std::atomic<int>[count_]) {
    for (std::size_t i = 0; i < count_; ++i) {
      exports_[i].store(nullptr);
      bandsLeft_[i].store(5);
    }
  }

  // Runs tasks until none is left, with the worker's own state.
  void Work(RecordingObserver* progress, const std::function<void()>& afterTask) {
    ConverterState state;
    const std::size_t tasks = count_ * 5;
    for (std::size_t task = next_.fetch_add(1); task < tasks; task = next_.fetch_add(1)) {
      const std::size_t r = task / 5;
      RecordingExport* e = Stopped() ? exports_[r].load() : Begin(r);
      if (e != nullptr && !Stopped()) e->RunBand(static_cast<int>(task % 5) + 1, state, progress);
      if (bandsLeft_[r].fetch_sub(1) == 1) End(r);
      if (afterTask) afterTask();
    }
  }

private:
  bool Stopped() const { return settings_.stop->load(); }

  RecordingExport* Begin(std::size_t r) {
    RecordingExport* e = exports_[r].load();
    if (e != nullptr) return e;
    auto fresh = std::make_unique<RecordingExport>(recordings_[r], settings_);
    if (exports_[r].compare_exchange_strong(e, fresh.get())) return fresh.release();
    return e; // another worker made it first
  }

  void End(std::size_t r) {
    std::unique_ptr<RecordingExport> e(exports_[r].exchange(nullptr));
    ExportResult result;
    if (e) {
      result = e->Finish();
      e.reset(); // every file not committed goes now
    }
    results_.Put(r, std::move(result));
  }

  const RecordingList& recordings_;
  const ExportSettings& settings_;
  OrderedResults& results_;
  std::size_t count_;
  std::unique_ptr<std::atomic<RecordingExport*>[]> exports_;
  std::unique_ptr<std::atomic<int>[]> bandsLeft_;
  std::atomic<std::size_t> next_{0};
};

} // namespace

int RunExport(const ExportOptions& options) {
  ExportSelection selection;
  const std::string wrong = CheckExportOptions(options, selection);
  if (!wrong.empty()) {
    Complain(wrong);
    return kExitUsage;
  }
  RecordingPaths paths;
  const std::vector<std::string> refused = CheckExportArguments(options, paths);
  if (!refused.empty()) {
    for (const std::string& line : refused)
      Complain(line);
    return kExitUsage;
  }

  StationTable stations;
  CoilCalibrations coils;
  std::string problem;
  if (!options.stations.empty() && !stations.Load(options.stations, problem)) {
    Complain(problem);
    return kExitUsage;
  }
  if (!options.coilCalibration.empty() && !coils.Load(options.coilCalibration, problem)) {
    Complain(problem);
    return kExitUsage;
  }
  if (options.format == ExportFormat::kMiniSeed && options.network == "XX") {
    Complain("note: network XX is a temporary code, never to be distributed; give the network's "
             "own code with --network before the data go to an archive");
  }

  // SQLite's count of its memory takes one lock of the process at every allocation: with a worker
  // per processor opening small recordings' databases it is the run's bottleneck, and k7 never
  // reads the count.
  sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
  sqlite3_initialize();
  PrepareMiniSeedPacking();
  std::atomic<bool> stop{false};
  RedirectTerminationRequests(stop);

  ExportSettings settings;
  settings.format = options.format;
  settings.layout = options.layout;
  settings.selection = selection;
  OutputClaims claims;
  settings.claims = &claims;
  settings.out = options.out;
  settings.network = options.network;
  settings.clockOffset = options.clockOffset;
  settings.stop = &stop;
  settings.stations = options.stations.empty() ? nullptr : &stations;
  settings.coils = options.coilCalibration.empty() ? nullptr : &coils;
  settings.units = options.physicalUnits ? ValueUnits::kPhysical : ValueUnits::kHost;
  settings.overwrite = options.overwrite;

  const std::size_t count = paths.recordings.size();
  const int jobs = static_cast<int>(
      std::min<std::size_t>(options.jobs > 0 ? static_cast<std::size_t>(options.jobs)
                                             : static_cast<std::size_t>(ProcessorCount()),
                            count * 5));
  // Processors the band tasks leave idle encode a band's channels at once.
  settings.packChannelsAtOnce = jobs > 1 && jobs < ProcessorCount();
  ProgressBar bar(StandardErrorIsTerminal() ? BandBytes(paths.recordings, selection.bands) : 0,
                  "export");
  ProgressFeed feed(bar);

  bool complete = true;
  OrderedResults results(count, [&](const ExportResult& r) {
    bar.Finish();
    for (const std::string& line : r.lines)
      std::printf("%s\n", line.c_str());
    std::fflush(stdout);
    for (const std::string& note : r.notes)
      Complain(note);
    if (!r.error.empty()) Complain(r.error);
    complete = complete && r.complete && r.error.empty();
  });
  ExportTasks tasks(paths.recordings, settings, results);
  const auto draw = [&] { results.WhenIdle([&] { bar.Draw(); }); };
  RunWorkers(
      jobs,
      [&](int) {
        tasks.Work(bar.enabled() ? &feed : nullptr,
                   jobs == 1 ? std::function<void()>(draw) : std::function<void()>());
      },
      draw, 200);
  bar.Finish();
  sqlite3_shutdown();
  if (stop.load()) Complain("interrupted: the files of unfinished recordings were removed");
  TerminationCleanupDone();
  std::fflush(stdout);
  return complete && !stop.load() ? kExitComplete : kExitIncomplete;
}

} // namespace pyx::k7
