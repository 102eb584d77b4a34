// Reading the one stationInfo row of a recording database: the path to UTF-8, open, prepare the
// station query, step once, read the 21 columns, finalize and close on every path.
#include "station/station_reader.h"

#include <sqlite3.h>

#include "platform/path_encoding.h"
#include "text/fixed_text.h"

namespace pyx {

namespace {

// The only statement run on the database; prepared with its byte count, terminator included.
constexpr char kStationQuery[] =
    "SELECT lineName,station,exAzimuth,exLength,exAC,exDC,exRes,eyLength,eyAC,eyDC,eyRes,"
    "hxSensorSN,hySensorSN,hzSensorSN,channel1Type,channel2Type,channel3Type,channel4Type,"
    "eGain,hGain,startGPSTime FROM stationInfo";
constexpr int kStationQueryBytes = 211;
static_assert(sizeof(kStationQuery) == kStationQueryBytes);

// Result column indices of the station query.
enum Column : int {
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
static_assert(kColumnCount == 21);

// The work allowed for the station query: kStepBudget checks, one every kStepsPerCheck steps of
// SQLite's machine (a fraction of a second).
constexpr int kStepsPerCheck = 1000;
constexpr int kStepBudget = 20000;

int SpendBudget(void* budget) {
  int& left = *static_cast<int*>(budget);
  return --left < 0 ? 1 : 0;
}

// A handle is let go only when SQLite says it has been released.
void FinalizeStatement(StationDatabase& db) {
  if (sqlite3_finalize(db.statement) == SQLITE_OK) db.statement = nullptr;
}

void CloseConnection(StationDatabase& db) {
  if (sqlite3_close(db.connection) == SQLITE_OK) db.connection = nullptr;
}

// The text of a column as the bytes before its first zero byte; SQL NULL gives the empty text.
// A view of SQLite's own buffer, valid until the next column is read: nothing is copied, so
// however long a stored text is, reading it allocates nothing while the database is open.
std::string_view ColumnText(sqlite3_stmt* statement, int column) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
  return text == nullptr ? std::string_view() : std::string_view(text);
}

void ReadColumns(sqlite3_stmt* s, StationRecord& r) {
  Assign(r.lineName, ColumnText(s, kLineName));
  r.station = sqlite3_column_int(s, kStation);
  r.exAzimuth = sqlite3_column_double(s, kExAzimuth);
  r.exLength = sqlite3_column_double(s, kExLength);
  r.exAC = sqlite3_column_double(s, kExAC);
  r.exDC = sqlite3_column_double(s, kExDC);
  r.exRes = sqlite3_column_double(s, kExRes);
  r.eyLength = sqlite3_column_double(s, kEyLength);
  r.eyAC = sqlite3_column_double(s, kEyAC);
  r.eyDC = sqlite3_column_double(s, kEyDC);
  r.eyRes = sqlite3_column_double(s, kEyRes);
  r.hxSensorSN = sqlite3_column_int(s, kHxSensorSN);
  r.hySensorSN = sqlite3_column_int(s, kHySensorSN);
  r.hzSensorSN = sqlite3_column_int(s, kHzSensorSN);
  for (int i = 0; i < kChannelTypeFields; ++i) {
    r.channelType[i] = sqlite3_column_int(s, kChannel1Type + i);
  }
  r.eGain = sqlite3_column_int(s, kEGain);
  r.hGain = sqlite3_column_int(s, kHGain);
  Assign(r.startGPSTime, ColumnText(s, kStartGPSTime));
}

// A step that failed counts as a row whose every column is SQL NULL.
void ReadNullColumns(StationRecord& r) {
  Blank(r.lineName);
  r.station = 0;
  r.exAzimuth = r.exLength = r.exAC = r.exDC = r.exRes = 0.0;
  r.eyLength = r.eyAC = r.eyDC = r.eyRes = 0.0;
  r.hxSensorSN = r.hySensorSN = r.hzSensorSN = 0;
  for (std::int32_t& type : r.channelType)
    type = 0;
  r.eGain = r.hGain = 0;
  Blank(r.startGPSTime);
}

} // namespace

const char* ToString(StationReadResult result) {
  switch (result) {
  case StationReadResult::kRead:
    return "station row read";
  case StationReadResult::kPathNotConvertible:
    return "path cannot be converted to UTF-8";
  case StationReadResult::kOpenFailed:
    return "database cannot be opened";
  case StationReadResult::kPrepareFailed:
    return "station query cannot be prepared";
  case StationReadResult::kNoRow:
    return "stationInfo has no row";
  }
  return "?";
}

StationReadResult ReadStationRecord(std::string_view sourcePath, StationDatabase& db,
                                    StationRecord& record) {
  db.connection = nullptr;
  db.statement = nullptr;

  // The path ends at its last non-blank character, or before a NUL byte, as a C string would.
  std::string_view path = Trim(sourcePath);
  path = path.substr(0, path.find('\0'));
  if (!NarrowPathToUtf8(path, db.utf8Path)) return StationReadResult::kPathNotConvertible;

  // Read and write, never create: a path that names no file fails here and leaves no file.
  if (sqlite3_open_v2(db.utf8Path.c_str(), &db.connection, SQLITE_OPEN_READWRITE, nullptr) !=
      SQLITE_OK) {
    CloseConnection(db);
    return StationReadResult::kOpenFailed;
  }
  // Reading the first row of a table takes a few hundred steps of SQLite's machine. A stationInfo
  // that is a view computing without end would hold the host forever: past the budget the step
  // is interrupted, and its error answer reads as a row of NULLs (no channel: nothing is
  // delivered).
  int budget = kStepBudget;
  sqlite3_progress_handler(db.connection, kStepsPerCheck, &SpendBudget, &budget);
  if (sqlite3_prepare_v2(db.connection, kStationQuery, kStationQueryBytes, &db.statement,
                         nullptr) != SQLITE_OK) {
    CloseConnection(db);
    return StationReadResult::kPrepareFailed;
  }

  const int step = sqlite3_step(db.statement);
  if (step == SQLITE_DONE) {
    FinalizeStatement(db);
    CloseConnection(db);
    return StationReadResult::kNoRow;
  }
  if (step == SQLITE_ROW) {
    ReadColumns(db.statement, record);
  } else {
    ReadNullColumns(record);
  }
  FinalizeStatement(db);
  CloseConnection(db);
  return StationReadResult::kRead;
}

} // namespace pyx
