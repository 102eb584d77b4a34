/*
 * Loads the optional station and coil tables and looks up a recording's position and declination
 * in them. An empty path leaves its table's flag false, and PositionOf tests that flag before it
 * searches.
 */
#include "python/recording_tables.h"

#include "python/opened_recording.h"
#include "tools/k7/export/export_option_table.h"

namespace pyx::python {

const k7::StationPosition* RecordingTables::PositionOf(const k7::HeaderFields& header) const {
  return hasStations ? stations.Find(header.station, header.line) : nullptr;
}

double RecordingTables::DeclinationOf(const k7::HeaderFields& header) const {
  const k7::StationPosition* p = PositionOf(header);
  // A matching row without a declination gives 0.0, just as no row does.
  return p != nullptr && p->declination ? *p->declination : 0.0;
}

std::string ClockOffsetOptionRefusal(const std::string& text) {
  for (const k7::ExportOptionRow& row : k7::ExportOptionTable()) {
    if (row.name == "clock-offset") return k7::ExportOptionRefusal(row, text);
  }
  return "";
}

RecordingTables ReadRecordingTables(const std::string& stations, const std::string& coils,
                                    std::int64_t clockOffset) {
  RecordingTables tables;
  tables.clockOffset = clockOffset;
  std::string problem;
  if (!stations.empty()) {
    // A refused station table throws here, before the coil table is read, so no half-filled result
    // is returned.
    if (!tables.stations.Load(stations, problem)) throw RecordingFault(problem);
    tables.hasStations = true;
  }
  if (!coils.empty()) {
    if (!tables.coils.Load(coils, problem)) throw RecordingFault(problem);
    tables.hasCoils = true;
  }
  return tables;
}

} // namespace pyx::python
