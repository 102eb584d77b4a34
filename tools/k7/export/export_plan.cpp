/*
 * Turns one run's options into an ExportPlan, or into the lines that refuse it. PlanExport runs
 * the three checks in turn and stops at the first refusal: the options are read into a selection,
 * the paths are expanded and the planned outputs judged, then the tables are loaded. Only after
 * that are the settings put together from the results. The selection, paths and tables live in the
 * plan, and the settings hold pointers to its tables. PrepareExportProcess stands apart from any
 * plan and sets up the libraries for the whole process.
 */
#include "tools/k7/export/export_plan.h"

#include <initializer_list>
#include <tuple>
#include <utility>

#include <sqlite3.h>

#include "tools/k7/export/formats/channel_codes.h"
#include "tools/k7/export/formats/mseed_reader.h"
#include "tools/k7/export/formats/mseed_writer.h"
#include "tools/k7/export/network_document.h"
#include "tools/k7/output/output_files.h"
#include "tools/k7/output/output_names.h"
#include "tools/k7/output/output_safety.h"
#include "tools/k7/output/output_set.h"

namespace pyx::k7 {

// Fields of `selection` whose option is not given stay as they came in, so a caller passes a fresh
// one, whose defaults are all bands and an unbounded window. After a refusal it may be partly
// filled.
std::string CheckExportOptions(const ExportOptions& options, ExportSelection& selection) {
  if (!ValidNetworkCode(options.network)) {
    return "--network " + options.network +
           ": a network code is 1 or 2 upper-case letters or digits";
  }
  if (options.layout == OutputLayout::kSds && options.format != ExportFormat::kMiniSeed) {
    return "--layout sds: the SDS layout holds miniSEED; use it with --to mseed";
  }
  if (options.stationXml == StationXmlDocuments::kNetwork &&
      options.format != ExportFormat::kMiniSeed) {
    return "--stationxml network: StationXML describes miniSEED; use it with --to mseed";
  }
  if (options.bands) {
    const std::string wrong = ParseBandList(*options.bands, selection.bands);
    if (!wrong.empty()) return "--bands " + *options.bands + ": " + wrong;
  }
  // Each tuple ties an option's name to its text and to the place its time goes, so both ends
  // share one reading and one form of message. --start is read first, so it is the one refused
  // when both are wrong.
  for (const auto& [name, text, at] : {std::tuple{"--start", &options.start, &selection.start},
                                       std::tuple{"--end", &options.end, &selection.end}}) {
    if (!*text) continue;
    const std::string wrong = ParseUtcTime(**text, *at);
    if (!wrong.empty()) return std::string(name) + " " + **text + ": " + wrong;
  }
  // The window excludes its end, so equal times would select nothing and are refused too:
  // 2019-05-12 for both fails here. With only one end given, the other is still the selection's
  // lowest or highest value and the comparison passes.
  if (selection.start >= selection.end) {
    return "--start " + options.start.value_or("") + " --end " + options.end.value_or("") +
           ": the window's start must come before its end";
  }
  return "";
}

std::vector<std::string> CheckExportArguments(const ExportOptions& options, RecordingPaths& paths) {
  paths = ExpandRecordingPaths(options.paths, options.recursive);
  // Every unusable path gets its own line here, while the checks further down return a single
  // line.
  if (!paths.problems.empty()) {
    std::vector<std::string> lines;
    for (const PathProblem& p : paths.problems)
      lines.push_back(p.Line());
    return lines;
  }
  // The probe comes before the plan is built because both checks of names below need to know
  // whether the folder's file system ignores case.
  const OutputFolderProbe folder = ProbeOutputFolder(options.out);
  if (!folder.problem.empty()) return {options.out + ": " + folder.problem};
  PlannedOutputs plan;
  plan.folder = options.out;
  // The plan borrows the caller's list and the lambdas below capture this function's locals by
  // reference, so it must not outlive this call.
  plan.recordings = &paths.recordings;
  if (!options.stations.empty()) plan.tables.push_back({options.stations, "the station table"});
  if (!options.coilCalibration.empty()) {
    for (std::string& file : CoilTableFiles(options.coilCalibration))
      plan.tables.push_back({std::move(file), "a coil calibration table"});
  }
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
  // The network document is looked at only when the planned outputs pass; otherwise the first
  // refusal would be overwritten.
  std::string refused = CheckPlannedOutputs(plan);
  if (refused.empty()) refused = CheckNetworkStationXml(options, paths, folder.namesIgnoreCase);
  if (!refused.empty()) return {refused};
  return {};
}

std::string LoadExportTables(const ExportOptions& options, ExportTables& tables) {
  std::string problem;
  // Load runs only for a table that is named, and its text in `problem` counts only when it
  // returns false. A station table that fails ends the step before any coil table is read.
  if (!options.stations.empty() && !tables.stations.Load(options.stations, problem)) return problem;
  if (!options.coilCalibration.empty() && !tables.coils.Load(options.coilCalibration, problem)) {
    return problem;
  }
  return "";
}

ExportSettings ExportSettingsOf(const ExportOptions& options, const ExportSelection& selection,
                                const ExportTables& tables) {
  ExportSettings settings;
  settings.format = options.format;
  settings.layout = options.layout;
  settings.selection = selection;
  settings.out = options.out;
  settings.network = options.network;
  settings.clockOffset = options.clockOffset;
  // A null pointer is how the settings say that no table was named. Otherwise they point into
  // `tables`, which must outlive them and stay at its address.
  settings.stations = options.stations.empty() ? nullptr : &tables.stations;
  settings.coils = options.coilCalibration.empty() ? nullptr : &tables.coils;
  settings.units = options.physicalUnits ? ValueUnits::kPhysical : ValueUnits::kHost;
  settings.overwrite = options.overwrite;
  settings.networkStationXml = WritesNetworkStationXml(options);
  return settings;
}

std::string ExportNetworkNote(const ExportOptions& options) {
  if (options.format != ExportFormat::kMiniSeed || options.network != "XX") return "";
  return "note: network XX is a temporary code, never to be distributed; give the network's "
         "own code with --network before the data go to an archive";
}

void PrepareExportProcess() {
  // SQLite's count of its memory takes one lock of the process at every allocation: with a worker
  // per processor opening small recordings' databases it is the run's bottleneck, and k7 never
  // reads the count. (Once SQLite is initialised the setting is refused and changes nothing.)
  sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
  // Has to follow the setting above, which SQLite takes only while it is uninitialised; opening a
  // first database would initialise it as well.
  sqlite3_initialize();
  // The packing runs first, since its result is the argument of the reading.
  PrepareMiniSeedReading(PrepareMiniSeedPacking());
}

std::vector<std::string> PlanExport(const ExportOptions& options, ExportPlan& plan) {
  const std::string wrong = CheckExportOptions(options, plan.selection);
  if (!wrong.empty()) return {wrong};
  std::vector<std::string> refused = CheckExportArguments(options, plan.paths);
  if (!refused.empty()) return refused;
  const std::string problem = LoadExportTables(options, plan.tables);
  if (!problem.empty()) return {problem};
  // Made last because it copies the finished selection and takes the addresses of the loaded
  // tables. When a step above refuses, these settings are left untouched.
  plan.settings = ExportSettingsOf(options, plan.selection, plan.tables);
  return {};
}

} // namespace pyx::k7
