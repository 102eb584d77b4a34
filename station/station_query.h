// The station query: the one statement run on a recording database, its 21 columns in the order
// of its result, and the work budget it runs under. The plug-in's station reader and every tool
// that shows the stored row read the row through these, so they ask for the same columns in the
// same order and stop at the same point of a query that computes without end.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "station/station_record.h"

struct sqlite3;

namespace pyx {

inline constexpr int kStationColumnCount = 21;

// The columns of stationInfo the query reads, in its order (the fields of StationRecord).
// clang-format off
inline constexpr std::array<const char*, kStationColumnCount> kStationColumns = {
    "lineName",     "station",      "exAzimuth",    "exLength",     "exAC",     "exDC",
    "exRes",        "eyLength",     "eyAC",         "eyDC",         "eyRes",    "hxSensorSN",
    "hySensorSN",   "hzSensorSN",   "channel1Type", "channel2Type", "channel3Type",
    "channel4Type", "eGain",        "hGain",        "startGPSTime"};
// clang-format on

// Result column indices of the station query.
enum StationColumn : int {
  kLineName,
  kStation,
  kExAzimuth,
  kExLength,
  kExAC,
  kExDC,
  kExRes,
  kEyLength,
  kEyAC,
  kEyDC,
  kEyRes,
  kHxSensorSN,
  kHySensorSN,
  kHzSensorSN,
  kChannel1Type,
  kEGain = kChannel1Type + kChannelTypeFields,
  kHGain,
  kStartGPSTime,
  kColumnCount,
};
static_assert(kColumnCount == kStationColumnCount);

namespace station_query {

inline constexpr std::string_view kSelect = "SELECT ";
inline constexpr std::string_view kFrom = " FROM stationInfo";

// Bytes of the query text: the column names joined by commas between its two parts, and the
// terminator.
constexpr std::size_t QueryBytes() {
  std::size_t n = kSelect.size() + kFrom.size() + 1;
  for (const char* c : kStationColumns)
    n += std::string_view(c).size() + 1;
  return n - 1; // no comma after the last column
}

constexpr std::array<char, QueryBytes()> BuildQuery() {
  std::array<char, QueryBytes()> q{};
  std::size_t at = 0;
  auto put = [&](std::string_view part) {
    for (const char ch : part)
      q[at++] = ch;
  };
  put(kSelect);
  for (int i = 0; i < kStationColumnCount; ++i) {
    if (i > 0) put(",");
    put(kStationColumns[static_cast<std::size_t>(i)]);
  }
  put(kFrom);
  q[at] = '\0';
  return q;
}

} // namespace station_query

// "SELECT lineName,station,...,startGPSTime FROM stationInfo", terminated; prepared with its
// byte count, terminator included.
inline constexpr std::array<char, station_query::QueryBytes()> kStationQuery =
    station_query::BuildQuery();
inline constexpr int kStationQueryBytes = static_cast<int>(kStationQuery.size());
static_assert(kStationQueryBytes == 211);

// The work allowed for the station query: kStepBudget checks, one every kStepsPerCheck steps of
// SQLite's machine (a fraction of a second). Reading the first row of a table takes a few hundred
// steps; a stationInfo that is a view computing without end is interrupted past the budget.
inline constexpr int kStepsPerCheck = 1000;
inline constexpr int kStepBudget = 20000;

// The budget of one read; it must outlive the connection's use of it (RemoveStepBudget, or the
// connection's close).
struct StepBudget {
  int left = kStepBudget;
};

// Installs `budget` as the connection's progress handler: past it, the running step is
// interrupted (SQLITE_INTERRUPT).
void InstallStepBudget(sqlite3* connection, StepBudget& budget);
// Takes the handler off again.
void RemoveStepBudget(sqlite3* connection);

} // namespace pyx
