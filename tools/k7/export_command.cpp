// k7 export: every named recording into the output folder, one recording per worker, each worker
// with its own converter state. SQLite is initialised once for the whole run. What each recording
// says is printed in the order of the recordings, whatever order the workers finish in, and the
// files are the same bytes whatever the number of workers.
#include <atomic>
#include <csignal>
#include <cstdio>
#include <map>
#include <memory>
#include <tuple>

#include <sqlite3.h>

#include "platform/worker_threads.h"
#include "tools/k7/channel_codes.h"
#include "tools/k7/coil_calibration.h"
#include "tools/k7/commands.h"
#include "tools/k7/export_selection.h"
#include "tools/k7/mseed_writer.h"
#include "tools/k7/output_files.h"
#include "tools/k7/progress_bar.h"
#include "tools/k7/recording_export.h"
#include "tools/k7/recording_paths.h"
#include "tools/k7/station_table.h"

namespace pyx::k7 {
namespace {

std::atomic<bool> g_stop{false};

extern "C" void OnInterrupt(int) {
  g_stop.store(true);
}

class ProgressFeed final : public RecordingObserver {
public:
  explicit ProgressFeed(ProgressBar& bar) : bar_(bar) {}
  void OnBytesRead(std::uint64_t bytes) override { bar_.Add(bytes); }

private:
  ProgressBar& bar_;
};

} // namespace

int RunExport(const ExportOptions& options) {
  if (!ValidNetworkCode(options.network)) {
    Complain("--network " + options.network + ": a network code is 1 or 2 letters or digits");
    return kExitUsage;
  }
  if (options.layout == OutputLayout::kSds && options.format != ExportFormat::kMiniSeed) {
    Complain("--layout sds: the SDS layout holds miniSEED; use it with --to mseed");
    return kExitUsage;
  }
  ExportSelection selection;
  if (options.bands) {
    const std::string wrong = ParseBandList(*options.bands, selection.bands);
    if (!wrong.empty()) {
      Complain("--bands " + *options.bands + ": " + wrong);
      return kExitUsage;
    }
  }
  for (const auto& [name, text, at] : {std::tuple{"--start", &options.start, &selection.start},
                                       std::tuple{"--end", &options.end, &selection.end}}) {
    if (!*text) continue;
    const std::string wrong = ParseUtcTime(**text, *at);
    if (!wrong.empty()) {
      Complain(std::string(name) + " " + **text + ": " + wrong);
      return kExitUsage;
    }
  }
  if (selection.start >= selection.end) {
    Complain("--start " + options.start.value_or("") + " --end " + options.end.value_or("") +
             ": the window's start must come before its end");
    return kExitUsage;
  }
  const RecordingPaths paths = ExpandRecordingPaths(options.paths);
  if (!paths.problems.empty()) {
    for (const PathProblem& p : paths.problems)
      Complain(p.Line());
    return kExitUsage;
  }
  const std::string folder = CheckOutputFolder(options.out);
  if (!folder.empty()) {
    Complain(options.out + ": " + folder);
    return kExitUsage;
  }
  // Two recordings of the same name would write the same files.
  std::map<std::string, std::string> seen;
  for (const std::string& r : paths.recordings) {
    const auto [it, fresh] = seen.emplace(BaseName(r), r);
    if (!fresh) {
      Complain(r + ": has the same name as " + it->second + "; export them one at a time");
      return kExitUsage;
    }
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

  sqlite3_initialize();
  PrepareMiniSeedPacking();
  std::signal(SIGINT, OnInterrupt);
  std::signal(SIGTERM, OnInterrupt);

  ExportSettings settings;
  settings.format = options.format;
  settings.layout = options.layout;
  settings.selection = selection;
  OutputClaims claims;
  settings.claims = &claims;
  settings.out = options.out;
  settings.network = options.network;
  settings.clockOffset = options.clockOffset;
  settings.stop = &g_stop;
  settings.stations = options.stations.empty() ? nullptr : &stations;
  settings.coils = options.coilCalibration.empty() ? nullptr : &coils;
  settings.units = options.physicalUnits ? ValueUnits::kPhysical : ValueUnits::kHost;

  // A task is one band of one recording; the worker that ends a recording's fifth band finishes
  // it (its StationXML, then every file renamed into place).
  const int count = static_cast<int>(paths.recordings.size());
  const int tasks = count * 5;
  const int jobs = std::min(options.jobs > 0 ? options.jobs : ProcessorCount(), tasks);
  // Processors the band tasks leave idle encode a band's channels at once.
  settings.packChannelsAtOnce = jobs > 1 && jobs < ProcessorCount();
  ProgressBar bar(StderrIsTerminal() ? BandBytes(paths.recordings, selection.bands) : 0, "export");
  ProgressFeed feed(bar);
  std::vector<RecordingExport> exports;
  for (const std::string& r : paths.recordings)
    exports.emplace_back(r, settings);
  std::vector<ExportResult> results(static_cast<std::size_t>(count));
  const std::unique_ptr<std::atomic<int>[]> bandsLeft(new std::atomic<int>[count]);
  for (int i = 0; i < count; ++i)
    bandsLeft[i].store(5);
  std::atomic<int> next{0};
  RunWorkers(
      jobs,
      [&](int) {
        ConverterState state;
        for (int task = next.fetch_add(1); task < tasks; task = next.fetch_add(1)) {
          const int r = task / 5;
          if (!g_stop.load())
            exports[r].RunBand(task % 5 + 1, state, bar.enabled() ? &feed : nullptr);
          if (bandsLeft[r].fetch_sub(1) == 1) results[r] = exports[r].Finish();
          if (jobs == 1) bar.Draw();
        }
      },
      [&bar] { bar.Draw(); }, 200);
  bar.Finish();
  sqlite3_shutdown();

  bool complete = !g_stop.load();
  for (const ExportResult& r : results) {
    for (const std::string& line : r.lines)
      std::printf("%s\n", line.c_str());
    for (const std::string& note : r.notes)
      Complain(note);
    if (!r.error.empty()) Complain(r.error);
    complete = complete && r.complete && r.error.empty();
  }
  if (g_stop.load()) Complain("interrupted: the files of unfinished recordings were removed");
  std::fflush(stdout);
  return complete ? kExitComplete : kExitIncomplete;
}

} // namespace pyx::k7
