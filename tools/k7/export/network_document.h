// The network's StationXML of an export run: NET.xml at the output folder's top (K7.xml for
// --network K7), of every station the run exported, written as the run's last step
// (network_stationxml.h says what it holds).
//   - SDS layout, always: the archive's document, updated by every run into the archive as its
//     day files are. A NET.xml that is there already is read (a regular file only, through
//     platform/'s ReadOnlyFile) and keeps its stations and epochs; the run's are merged in, so
//     that exporting the same recordings again gives the same document. One that k7 cannot read
//     refuses the run before anything is written.
//   - flat layout, with --stationxml network: the run's document; one that is there already is
//     an existing output, replaced only with --overwrite.
// Written under a temporary name and renamed, only when the run described a station (a
// recording's StationXML was written).
#pragma once

#include <string>
#include <vector>

#include "tools/k7/export/export_options.h"
#include "tools/k7/export/formats/network_stations.h"
#include "tools/k7/export/recording_export.h"
#include "tools/k7/run/recording_paths.h"

namespace pyx::k7 {

// Whether the run writes the network's StationXML.
bool WritesNetworkStationXml(const ExportOptions& options);

// The plan's check of it (step 2, after the outputs of the recordings), the line that refuses
// the run, or empty: no recording's StationXML has its name; it is none of the tables the run
// reads; (flat) without --overwrite it is not there; (SDS) one that is there is one k7 can read.
std::string CheckNetworkStationXml(const ExportOptions& options, const RecordingPaths& paths,
                                   bool namesIgnoreCase);

// What writing it said: "wrote OUT/K7.xml ..." (standard output), the notes (standard error),
// or the one line saying it could not be written.
struct NetworkStationXmlResult {
  std::vector<std::string> lines;
  std::vector<std::string> notes;
  std::string error;
};

// The run's last step: the stations `run` describes (the recordings' in run order) merged into
// the archive's document (SDS) and written; nothing when `run` holds no station.
NetworkStationXmlResult CommitNetworkStationXml(const ExportSettings& settings,
                                                const NetworkStations& run);

} // namespace pyx::k7
