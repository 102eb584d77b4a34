// The recording database: table stationInfo with its one row, written with SQLite, and the
// values a reader gets back from it through the station query.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "tools/k7synth/recording_plan.h"

namespace pyx::k7synth {

// The only statement a reader runs on the database.
inline constexpr const char* kStationQuery =
    "SELECT lineName,station,exAzimuth,exLength,exAC,exDC,exRes,eyLength,eyAC,eyDC,eyRes,"
    "hxSensorSN,hySensorSN,hzSensorSN,channel1Type,channel2Type,channel3Type,channel4Type,"
    "eGain,hGain,startGPSTime FROM stationInfo";

// Writes the database file of `form` at `path`, replacing any file there (kAbsent only removes
// it). Empty on success, otherwise what failed.
std::string WriteStationDatabase(const std::string& path, const StationRow& row, DatabaseForm form);

// The columns that decide the host calls, as the station query reads them back: integers with
// sqlite3_column_int, texts with sqlite3_column_text up to their first zero byte (NULL: empty).
struct StationReadBack {
  bool hasRow = false;
  std::int32_t station = 0;
  std::array<std::int32_t, kChannelTypeColumns> channelTypes = {};
  std::string lineName;
  std::string startGPSTime;
};

// Reads the row back from an in-memory database made exactly like the file.
StationReadBack ReadBackStation(const StationRow& row, DatabaseForm form);

} // namespace pyx::k7synth
