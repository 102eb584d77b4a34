// Writing table stationInfo and reading it back through the station query.
#include "tools/k7synth/station_database.h"

#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace pyx::k7synth {
namespace {

constexpr const char* kCreateTable =
    "CREATE TABLE stationInfo (lineName TEXT, station INTEGER, exAzimuth REAL, exLength REAL, "
    "exAC REAL, exDC REAL, exRes REAL, eyLength REAL, eyAC REAL, eyDC REAL, eyRes REAL, "
    "hxSensorSN INTEGER, hySensorSN INTEGER, hzSensorSN INTEGER, channel1Type INTEGER, "
    "channel2Type INTEGER, channel3Type INTEGER, channel4Type INTEGER, eGain INTEGER, "
    "hGain INTEGER, startGPSTime TEXT)";

// Values go in by position, so the order here must match the columns of kCreateTable and the
// StationColumn values.
constexpr const char* kInsertRow =
    "INSERT INTO stationInfo VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14,?15,?16,?17,"
    "?18,?19,?20,?21)";

constexpr const char* kNotADatabaseText = "This file holds no station table.\n";

// `index` counts from 1, as SQLite parameters do. SQLITE_TRANSIENT makes SQLite take its own copy
// of the text, and the explicit length keeps zero bytes inside it.
int Bind(sqlite3_stmt* statement, int index, const ColumnValue& v) {
  switch (v.kind) {
  case ColumnValue::Kind::kNull:
    return sqlite3_bind_null(statement, index);
  case ColumnValue::Kind::kInteger:
    return sqlite3_bind_int64(statement, index, v.integer);
  case ColumnValue::Kind::kReal:
    return sqlite3_bind_double(statement, index, v.real);
  case ColumnValue::Kind::kText:
    return sqlite3_bind_text(statement, index, v.text.data(), static_cast<int>(v.text.size()),
                             SQLITE_TRANSIENT);
  }
  return SQLITE_MISUSE;
}

// Call this before the connection is closed, since the message belongs to `db`.
std::string Failure(sqlite3* db, const char* step) {
  return std::string(step) + ": " + sqlite3_errmsg(db);
}

std::string InsertRow(sqlite3* db, const StationRow& row) {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, kInsertRow, -1, &statement, nullptr) != SQLITE_OK) {
    return Failure(db, "preparing the row");
  }
  for (int i = 0; i < kStationColumnCount; ++i) {
    if (Bind(statement, i + 1, row.columns[static_cast<std::size_t>(i)]) != SQLITE_OK) {
      sqlite3_finalize(statement);
      return Failure(db, "binding a column");
    }
  }
  const int stepped = sqlite3_step(statement);
  sqlite3_finalize(statement);
  // An INSERT returns no rows, so its success code is SQLITE_DONE, not SQLITE_OK.
  if (stepped != SQLITE_DONE) return Failure(db, "inserting the row");
  return {};
}

// Creates the table and, for kOneRow, its row.
std::string FillDatabase(sqlite3* db, const StationRow& row, DatabaseForm form) {
  if (sqlite3_exec(db, kCreateTable, nullptr, nullptr, nullptr) != SQLITE_OK) {
    return Failure(db, "creating table stationInfo");
  }
  if (form != DatabaseForm::kOneRow) return {};
  return InsertRow(db, row);
}

std::string WriteTextFile(const std::string& path, const char* text) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return "cannot create " + path;
  const std::string_view t(text);
  const bool ok = std::fwrite(t.data(), 1, t.size(), f) == t.size();
  // fclose comes first in the condition so that the file is closed even after a short write; it
  // also reports errors in flushing buffered bytes.
  if (std::fclose(f) != 0 || !ok) return "cannot write " + path;
  return {};
}

std::string ColumnText(sqlite3_stmt* statement, int column) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
  // A NULL column gives a null pointer, from which a std::string must not be built.
  return text == nullptr ? std::string() : std::string(text);
}

} // namespace

std::string WriteStationDatabase(const std::string& path, const StationRow& row,
                                 DatabaseForm form) {
  std::error_code ec;
  // A missing file is no error here. An old database has to go first, because CREATE TABLE fails
  // if stationInfo already exists.
  std::filesystem::remove(path, ec);
  if (ec) return "cannot remove " + path + ": " + ec.message();
  if (form == DatabaseForm::kAbsent) return {};
  if (form == DatabaseForm::kNotADatabase) return WriteTextFile(path, kNotADatabaseText);
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
      SQLITE_OK) {
    std::string failure = Failure(db, ("opening " + path).c_str());
    // SQLite can hand back a connection even when opening fails, so it is closed here, after its
    // message has been copied.
    sqlite3_close(db);
    return failure;
  }
  std::string failure = FillDatabase(db, row, form);
  // An earlier failure is kept in preference to the one from closing.
  if (sqlite3_close(db) != SQLITE_OK && failure.empty()) failure = "closing " + path;
  return failure;
}

// Any failure gives the same result as a table without a row: hasRow false and default values.
// Conversions are left to SQLite: the text "12abc" in channel1Type stays text and reads back as
// 12, and a NULL reads back as 0.
StationReadBack ReadBackStation(const StationRow& row, DatabaseForm form) {
  StationReadBack back;
  if (form != DatabaseForm::kOneRow) return back;
  sqlite3* db = nullptr;
  if (sqlite3_open(":memory:", &db) != SQLITE_OK || !FillDatabase(db, row, form).empty()) {
    sqlite3_close(db);
    return back;
  }
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, kStationQuery, -1, &statement, nullptr) == SQLITE_OK &&
      sqlite3_step(statement) == SQLITE_ROW) {
    back.hasRow = true;
    back.lineName = ColumnText(statement, static_cast<int>(StationColumn::kLineName));
    back.station = sqlite3_column_int(statement, static_cast<int>(StationColumn::kStation));
    for (int i = 0; i < kChannelTypeColumns; ++i) {
      // Result columns count from 0, and the four type columns are adjacent: kChannel1Type is 14,
      // so i = 3 reads column 17.
      back.channelTypes[static_cast<std::size_t>(i)] =
          sqlite3_column_int(statement, static_cast<int>(StationColumn::kChannel1Type) + i);
    }
    back.startGPSTime = ColumnText(statement, static_cast<int>(StationColumn::kStartGPSTime));
  }
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return back;
}

} // namespace pyx::k7synth
