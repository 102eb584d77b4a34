// The options of one k7 export, as the command line and the Python module give them. Each option
// is a row of export_option_table.h, which says its name, type, check, help and default and
// which field here it goes into; a front end starts from DefaultExportOptions(). The fields here
// are only empty, zero or off: an option's default is its row's alone.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/k7/output/output_kinds.h"

namespace pyx::k7 {

struct ExportOptions {
  std::vector<std::string> paths;        // the recordings named (PATH...)
  ExportFormat format{};                 // --to
  OutputLayout layout{};                 // --layout
  std::optional<std::string> bands;      // "1,3-5"; none: all five
  std::optional<std::string> start, end; // ISO 8601 UTC; none: from the first sample, to the last
  std::string out;                       // --out DIR
  std::string network;                   // --network
  int jobs = 0;                          // 0: one per processor
  std::int64_t clockOffset = 0;          // seconds added to every time written
  std::string stations;                  // --stations FILE.csv: the stations' positions, or empty
  std::string coilCalibration; // --coil-calibration DIR: the magnetic sensors' tables, or empty
  bool physicalUnits = false;  // --units physical: CSV values in mV/km and the sensor's mV
  bool overwrite = false;      // replace existing outputs (the recording's stale ones removed)
  bool recursive = false;      // a folder's recordings in its folders too
  // --stationxml: the network's document too (flat layout; SDS writes it always)
  StationXmlDocuments stationXml{};
};

} // namespace pyx::k7
