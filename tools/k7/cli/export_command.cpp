// k7 export: every named recording into the output folder, each of its five bands a task that the
// next free worker takes, in run order (the bands of the first recording, then of the next), each
// worker with its own converter state. SQLite is initialised once for the whole run. Before
// anything is written the run is planned and checked (export_plan.h). A recording's state lives
// from its first band's start to its last band's end, and what each recording says is printed as
// soon as it and every earlier one are done, in the order of the recordings, whatever order the
// workers finish in: a survey of any number of recordings runs in the same memory. The files are
// the same bytes whatever the number of workers. The network's StationXML (network_document.h) is
// the run's last step: the recordings' stations are merged into it in run order as their
// results are printed, and it is written once every recording is done.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>

#include <sqlite3.h>

#include "platform/run_termination.h"
#include "platform/terminal.h"
#include "platform/worker_threads.h"
#include "tools/k7/cli/commands.h"
#include "tools/k7/cli/messages.h"
#include "tools/k7/cli/progress_bar.h"
#include "tools/k7/cli/progress_feed.h"
#include "tools/k7/export/export_plan.h"
#include "tools/k7/export/export_selection.h"
#include "tools/k7/export/network_document.h"
#include "tools/k7/export/ordered_results.h"
#include "tools/k7/export/recording_export.h"
#include "tools/k7/output/output_claims.h"
#include "tools/k7/output/output_kinds.h"
#include "tools/k7/run/recording_paths.h"

namespace pyx::k7 {
namespace {

// The recordings' exports, a task per band: the worker that takes a recording's first task makes
// its export, the one that ends its fifth band finishes it (its StationXML, then every file
// renamed into place) and lets it go; with the SDS layout the recordings are finished in run
// order. After a stop, recordings not begun are left alone.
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
    // SDS: two recordings of one station may meet in a day file, each merging its records into
    // what the ones before it left; recordings finish in run order, so that the day file holds
    // the bytes of a serial run. A worker that ends a recording waits only for those before it,
    // every task of which a worker has already taken, so the wait always ends.
    const bool inRunOrder = settings_.layout == OutputLayout::kSds;
    if (inRunOrder) finishTurns_.WaitFor(r);
    struct TurnEnd {
      WorkerTurns* turns;
      ~TurnEnd() {
        if (turns != nullptr) turns->End();
      }
    } turnEnd{inRunOrder ? &finishTurns_ : nullptr};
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
  WorkerTurns finishTurns_; // (SDS) recordings finished in run order
};

} // namespace

int RunExport(const ExportOptions& options) {
  const auto plan = std::make_unique<ExportPlan>();
  const std::vector<std::string> refused = PlanExport(options, *plan);
  if (!refused.empty()) {
    for (const std::string& line : refused)
      Complain(line);
    return kExitUsage;
  }
  const std::string networkNote = ExportNetworkNote(options);
  if (!networkNote.empty()) Complain(networkNote);

  PrepareExportProcess();
  std::atomic<bool> stop{false};
  RedirectTerminationRequests(stop);

  const RecordingPaths& paths = plan->paths;
  const ExportSelection& selection = plan->selection;
  ExportSettings& settings = plan->settings;
  OutputClaims claims;
  settings.claims = &claims;
  settings.stop = &stop;

  const std::size_t count = paths.recordings.size();
  const int jobs = static_cast<int>(
      std::min<std::size_t>(options.jobs > 0 ? static_cast<std::size_t>(options.jobs)
                                             : static_cast<std::size_t>(ProcessorCount()),
                            count * 5));
  // Processors the band tasks leave idle encode a band's channels at once.
  settings.packChannelsAtOnce = jobs > 1 && jobs < ProcessorCount();
  // As many as the run may have (a recording's day files are merged when its bands are done).
  settings.mergeWorkers =
      options.jobs > 0 ? std::min(options.jobs, ProcessorCount()) : ProcessorCount();
  ProgressBar bar(StandardErrorIsTerminal() ? BandBytes(paths.recordings, selection.bands) : 0,
                  "export");
  ProgressFeed feed(bar, ProgressFeed::Drawing::kElsewhere);

  bool complete = true;
  NetworkStations network;
  network.network = settings.network;
  OrderedResults results(count, [&](const ExportResult& r) {
    network.Merge(r.network);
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
  if (!stop.load()) {
    const NetworkStationXmlResult written = CommitNetworkStationXml(settings, network);
    for (const std::string& line : written.lines)
      std::printf("%s\n", line.c_str());
    for (const std::string& note : written.notes)
      Complain(note);
    if (!written.error.empty()) Complain(written.error);
    complete = complete && written.error.empty();
  }
  sqlite3_shutdown();
  if (stop.load()) Complain("interrupted: the files of unfinished recordings were removed");
  TerminationCleanupDone();
  std::fflush(stdout);
  return complete && !stop.load() ? kExitComplete : kExitIncomplete;
}

} // namespace pyx::k7
