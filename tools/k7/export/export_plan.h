// What an export run is, read from its options and checked before anything is written: the
// recordings, the station table and coil calibrations it reads, and the settings every
// recording's export takes. `k7 export` and the Python module's export both build their runs
// here, so that the same options give the same settings and the same refusals.
//
// The checks, in the order they are made (the first that fails refuses the run, exit 2):
//   1. the options: network code, layout and format, band list, time window;
//   2. the recordings named (each argument usable) and the output folder (can be written, and
//      whether its file system ignores case), then the planned outputs (output_safety.h), none
//      of them a recording's file or a table the options name, then the network's StationXML
//      (network_document.h; with SDS, one that is there must be one k7 can read);
//   3. the station table, then the coil calibrations, each read whole.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tools/k7/export/export_options.h"
#include "tools/k7/export/export_selection.h"
#include "tools/k7/export/recording_export.h"
#include "tools/k7/export/tables/coil_calibration.h"
#include "tools/k7/export/tables/station_table.h"
#include "tools/k7/run/recording_paths.h"

namespace pyx::k7 {

// The tables the options name, read whole.
struct ExportTables {
  StationTable stations;
  CoilCalibrations coils;
};

// Step 1: the line that refuses the run, or empty; the selection read.
std::string CheckExportOptions(const ExportOptions& options, ExportSelection& selection);

// Step 2: the lines that refuse the run (one per unusable argument), or none; the recordings
// expanded into `paths`.
std::vector<std::string> CheckExportArguments(const ExportOptions& options, RecordingPaths& paths);

// Step 3: the line that refuses the run, or empty.
std::string LoadExportTables(const ExportOptions& options, ExportTables& tables);

// The settings of every recording's export (the output folder, format, layout, selection,
// network, clock offset, units, overwrite, the tables where the options name them); what belongs
// to one run of them (claims, stop flag, workers) is left to the runner.
ExportSettings ExportSettingsOf(const ExportOptions& options, const ExportSelection& selection,
                                const ExportTables& tables);

// The note said once per run before anything is exported, or empty: with miniSEED the network
// code XX is a temporary one.
std::string ExportNetworkNote(const ExportOptions& options);

// Before the first export of the process and before its worker threads start: SQLite initialised
// without its count of memory, libmseed's first packing and first reading done.
void PrepareExportProcess();

// A whole run: steps 1 to 3, then the settings.
struct ExportPlan {
  ExportSelection selection;
  RecordingPaths paths;
  ExportTables tables;
  ExportSettings settings; // its tables point into `tables`: the plan stays where it was made
};
// The lines that refuse the run, or none (`plan` then ready).
std::vector<std::string> PlanExport(const ExportOptions& options, ExportPlan& plan);

} // namespace pyx::k7
