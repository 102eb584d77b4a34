// The export of one recording: the plug-in's own converter runs over it, and what the host would
// receive goes into the output files. miniSEED takes the raw words of every delivered record,
// CSV the values the host receives; each band that delivered records gets a file, a missing band
// or one that delivered nothing gets none, and with miniSEED a StationXML document describes the
// streams. Every file is written under a temporary name and renamed when all of the recording's
// files are complete.
//
// Each band is exported by a run of the converter that reads that band's file only (the others
// look missing to it): the host calls of a band do not depend on the other bands, so the five
// bands of a recording can run on five threads, and encoding, the costly part, runs in parallel.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tools/k7/export/export_selection.h"
#include "tools/k7/export/formats/channel_units.h"
#include "tools/k7/export/formats/network_stations.h"
#include "tools/k7/export/tables/coil_calibration.h"
#include "tools/k7/export/tables/station_table.h"
#include "tools/k7/output/output_claims.h"
#include "tools/k7/output/output_kinds.h"
#include "tools/k7/output/output_ledger.h"
#include "tools/k7/output/output_names.h"
#include "tools/k7/run/recording_inspection.h"

namespace pyx::k7 {

struct ExportResult {
  std::string path;
  std::vector<std::string> lines; // what the export says on standard output
  OutputNameSet outputs;          // the names of what it wrote, relative to the output folder
  std::string error;              // a file could not be written: the one line saying so
  std::vector<std::string> notes; // what was left out or replaced and why, one line each
                                  // (standard error)
  bool complete = false;          // every byte of every selected band's file exported, all
                                  // selected band files present
  NetworkStations network; // (network StationXML) its station, once its StationXML is in place
};

struct ExportSettings {
  ExportFormat format = ExportFormat::kMiniSeed;
  OutputLayout layout = OutputLayout::kFlat;
  std::string out;
  std::string network = "XX";
  std::int64_t clockOffset = 0;            // seconds added to every time written
  ExportSelection selection;               // the bands and the time window taken
  OutputClaims* claims = nullptr;          // (SDS) the day files the run committed
  const std::atomic<bool>* stop = nullptr; // set: give up, keep nothing
  bool overwrite = false; // replace the recording's earlier output set, its stale names removed
  bool packChannelsAtOnce =
      false;            // the channels of a band are Steim-2 encoded on threads of their own
  int mergeWorkers = 1; // (SDS) threads that merge a recording's day files with those there
  const StationTable* stations = nullptr;  // --stations: where each station stood
  const CoilCalibrations* coils = nullptr; // --coil-calibration: the magnetic sensors' tables
  ValueUnits units = ValueUnits::kHost;    // what the CSV's values are in
  bool networkStationXml = false; // each recording's station described for the network's document
  // Who writes the temporary files (OutputFile); empty: this process. A run of tasks that a
  // cluster may run again names each task, so that a later attempt finds what a killed one left.
  std::string temporaryOwner;
  OutputLedger* ledger = nullptr; // (a task that may run again) what its attempts committed
  // (SDS, a task of a run split into groups) the station codes of the task's groups: a recording
  // whose station is none of them (its database changed since the run grouped it) is refused, as
  // another task may be writing that station's day files.
  const std::vector<std::string>* groupStations = nullptr;
};

class RecordingExport {
public:
  RecordingExport(std::string path, const ExportSettings& settings);
  ~RecordingExport();
  RecordingExport(RecordingExport&&) noexcept;
  RecordingExport& operator=(RecordingExport&&) noexcept;

  // Exports band `band` (1 to 5); each band once, on any thread, with that thread's state.
  void RunBand(int band, ConverterState& state, RecordingObserver* progress);
  // After all five bands: the StationXML, then every file renamed into place, or all removed;
  // with `overwrite`, the names of the recording's output set not written this time removed.
  // (SDS) A day file that is there already is replaced by its merge with the recording's records
  // (day_file_merge.h); where it holds the recording's own records already (without
  // `overwrite`) or is not miniSEED, nothing is kept.
  ExportResult Finish();

private:
  struct Bands;
  std::string path_;
  const ExportSettings* settings_;
  std::unique_ptr<Bands> bands_;
};

} // namespace pyx::k7
