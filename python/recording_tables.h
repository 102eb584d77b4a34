// What k7.open takes beside the path, as k7 export takes it: the station table (--stations), the
// sensors' coil calibrations (--coil-calibration) and the clock offset (--clock-offset), each
// read and checked by the export's own code (the row of the option table, the tables' readers),
// so that a value the export refuses is refused here in the export's words.
#pragma once

#include <cstdint>
#include <string>

#include "tools/k7/export/tables/coil_calibration.h"
#include "tools/k7/export/tables/station_table.h"
#include "tools/k7/run/recording_inspection.h"

namespace pyx::python {

struct RecordingTables {
  bool hasStations = false;
  k7::StationTable stations;
  bool hasCoils = false;
  k7::CoilCalibrations coils;
  std::int64_t clockOffset = 0; // seconds added to every time the module gives

  const k7::CoilCalibrations* Coils() const { return hasCoils ? &coils : nullptr; }
  // The station table's row for the recording of this header; nullptr where none is given or
  // none matches.
  const k7::StationPosition* PositionOf(const k7::HeaderFields& header) const;
  // Degrees east added to the recorded azimuths: the row's declination, else 0.
  double DeclinationOf(const k7::HeaderFields& header) const;
};

// The line that refuses a clock offset given as `text` (its str()), as k7 export refuses
// --clock-offset ("--clock-offset: a whole number of seconds of ..., not '1.5'"), or empty.
std::string ClockOffsetOptionRefusal(const std::string& text);

// Reads the tables at the paths given (empty: not given), each as k7 export reads it; throws
// RecordingFault (opened_recording.h) with the line k7 export gives for a table it refuses.
RecordingTables ReadRecordingTables(const std::string& stations, const std::string& coils,
                                    std::int64_t clockOffset);

} // namespace pyx::python
