// Reading the one stationInfo row of a recording database: the path to UTF-8, open read-only
// through the read-only file system, prepare the station query, step once, read the 21 columns,
// finalize and close on every path; again, a few times, where a writer came between.
#include "station/station_reader.h"

#include <sqlite3.h>

#include <chrono>
#include <new>

#include "platform/path_encoding.h"
#include "station/recording_database.h"
#include "station/station_query.h"
#include "text/fixed_text.h"

namespace pyx {

namespace {

// A writer's lock or change makes the read start again, a millisecond later (a writer's commit
// takes less), until an eighth of a second has gone by since the first read began, and at
// least kLeastReadAttempts times however slowly the system sleeps.
constexpr auto kReadPatience = std::chrono::milliseconds(125);
constexpr int kLeastReadAttempts = 8;

// What SQLite answers when the log or its index changed under a read it had begun: its own
// retries ran out (SQLITE_PROTOCOL), the index it was shown is torn or in no reader's hands
// (SQLITE_READONLY_RECOVERY, SQLITE_READONLY_CANTINIT), or a writer's lock held it off.
StationReadResult WriterRace(int code) {
  switch (code & 0xFF) {
  case SQLITE_BUSY:
  case SQLITE_LOCKED:
    return StationReadResult::kLockedByWriter;
  case SQLITE_PROTOCOL:
    return StationReadResult::kChangedWhileRead;
  default:
    break;
  }
  if (code == SQLITE_READONLY_RECOVERY || code == SQLITE_READONLY_CANTINIT) {
    return StationReadResult::kChangedWhileRead;
  }
  return StationReadResult::kRead;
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

// SQLite's account of a failure with result `rc`, kept for diagnostics, and the reason it gives:
// its own for memory, the work budget and a hot journal, else `otherwise`.
StationReadResult Failure(StationDatabase& db, int rc, StationReadResult otherwise) {
  db.code = db.connection != nullptr ? sqlite3_extended_errcode(db.connection) : rc;
  const char* text = db.connection != nullptr ? sqlite3_errmsg(db.connection) : sqlite3_errstr(rc);
  try {
    db.message.assign(text != nullptr ? text : "");
  } catch (const std::bad_alloc&) {
    db.message.clear();
  }
  if (db.code == SQLITE_READONLY_ROLLBACK) return StationReadResult::kHotJournal;
  if ((db.code & 0xFF) == SQLITE_NOMEM || db.code == SQLITE_IOERR_NOMEM) {
    return StationReadResult::kOutOfMemory;
  }
  if ((db.code & 0xFF) == SQLITE_INTERRUPT) return StationReadResult::kOverBudget;
  return otherwise;
}

// Everything the read holds is given back: statement, connection, file system. The work budget
// lived in the read's frame, so its handler goes first.
void Release(StationDatabase& db) {
  if (db.connection != nullptr) RemoveStepBudget(db.connection);
  if (db.statement != nullptr) FinalizeStatement(db);
  if (db.connection != nullptr) CloseConnection(db);
  if (db.connection == nullptr) db.vfs.Unregister();
}

// The steps of ReadStationRecord; may throw std::bad_alloc before the database is opened, and
// while the row as stored is kept.
StationReadResult ReadOnce(std::string_view sourcePath, StationDatabase& db) {
  // The path ends at its last non-blank character, or before a NUL byte, as a C string would.
  std::string_view path = Trim(sourcePath);
  path = path.substr(0, path.find('\0'));
  if (!NarrowPathToUtf8(path, db.utf8Path)) return StationReadResult::kPathNotConvertible;

  int rc = OpenRecordingDatabase(db.utf8Path, db.vfs, db.uri, &db.connection, db.openThrough);
  if (rc != SQLITE_OK) return Failure(db, rc, StationReadResult::kOpenFailed);
  // A stationInfo that is a view computing without end would hold the host forever: past the
  // budget the step is interrupted.
  StepBudget budget;
  InstallStepBudget(db.connection, budget);
  rc = sqlite3_prepare_v2(db.connection, kStationQuery.data(), kStationQueryBytes, &db.statement,
                          nullptr);
  if (rc != SQLITE_OK) return Failure(db, rc, StationReadResult::kPrepareFailed);

  rc = sqlite3_step(db.statement);
  if (rc == SQLITE_DONE) return StationReadResult::kNoRow;
  if (rc != SQLITE_ROW) return Failure(db, rc, StationReadResult::kStepFailed);
  // The row as stored first: reading a column as another type may convert it.
  if (db.keepRow != nullptr) ReadStoredColumns(db.statement, *db.keepRow);
  ReadColumns(db.statement, db.scratch);
  // A column whose text had to be made (from a number, or from UTF-16) may have run out of
  // memory: it then read as NULL, and the row is not what the database holds.
  if (sqlite3_errcode(db.connection) == SQLITE_NOMEM) {
    return Failure(db, SQLITE_NOMEM, StationReadResult::kOutOfMemory);
  }
  return StationReadResult::kRead;
}

} // namespace

namespace {

struct ResultNames {
  const char* text;
  const char* code;
};

// Every result has its row, so none lacks a text or a code: a case left out does not compile.
#pragma GCC diagnostic push
#pragma GCC diagnostic error "-Wswitch"
constexpr ResultNames NamesOf(StationReadResult result) {
  using R = StationReadResult;
  // clang-format off
  switch (result) {
  case R::kRead:               return {"station row read",                            "read"};
  case R::kPathNotConvertible: return {"path cannot be converted to UTF-8",           "path_not_convertible"};
  case R::kOpenFailed:         return {"database cannot be opened",                   "open_failed"};
  case R::kPrepareFailed:      return {"station query cannot be prepared",            "prepare_failed"};
  case R::kNoRow:              return {"stationInfo has no row",                      "no_row"};
  case R::kHotJournal:         return {"hot journal beside the database: an interrupted change, not undone",
                                       "hot_journal"};
  case R::kStepFailed:         return {"the station row cannot be read",              "step_failed"};
  case R::kOverBudget:         return {"the station query ran past its work budget",  "over_budget"};
  case R::kOutOfMemory:        return {"out of memory",                               "out_of_memory"};
  case R::kLockedByWriter:     return {"database is locked by a program writing it",  "locked_by_writer"};
  case R::kChangedWhileRead:   return {"database changed while it was read",          "changed_while_read"};
  }
  // clang-format on
  return {"?", "unknown"};
}
#pragma GCC diagnostic pop

} // namespace

const char* ToString(StationReadResult result) {
  return NamesOf(result).text;
}

const char* ReasonCode(StationReadResult result) {
  return NamesOf(result).code;
}

StationReadResult ReadStationRecord(std::string_view sourcePath, StationDatabase& db,
                                    StationRecord& record) noexcept {
  StationReadResult result = StationReadResult::kRead;
  const auto began = std::chrono::steady_clock::now();
  for (db.attempts = 1;; ++db.attempts) {
    db.connection = nullptr;
    db.statement = nullptr;
    db.code = 0;
    db.message.clear();
    db.changed = "";
    db.vfs.BeginRead();
    if (db.keepRow != nullptr) db.keepRow->read = false;
    try {
      result = ReadOnce(sourcePath, db);
    } catch (...) { // std::bad_alloc: nothing else is thrown on the way
      result = StationReadResult::kOutOfMemory;
    }
    Release(db); // the connection's close ends the file system's account of the read
    const ReadAccount& account = db.vfs.account();
    // What was read while the files changed is not the database, whatever it answered.
    if (account.changed) {
      result = StationReadResult::kChangedWhileRead;
      db.changed = account.what;
    } else if (account.busy && result != StationReadResult::kRead) {
      result = StationReadResult::kLockedByWriter;
    } else if (result != StationReadResult::kRead &&
               WriterRace(db.code) != StationReadResult::kRead) {
      result = WriterRace(db.code);
      if (result == StationReadResult::kChangedWhileRead) db.changed = "log index";
    }
    const bool again = result == StationReadResult::kChangedWhileRead ||
                       result == StationReadResult::kLockedByWriter;
    if (!again) break;
    if (db.attempts >= kLeastReadAttempts &&
        std::chrono::steady_clock::now() - began >= kReadPatience) {
      break;
    }
    sqlite3_sleep(1);
  }
  if (result != StationReadResult::kRead) {
    if (db.keepRow != nullptr) db.keepRow->read = false;
    return result;
  }
  try {
    record = db.scratch; // texts of the same widths: nothing is allocated
  } catch (...) {
    return StationReadResult::kOutOfMemory;
  }
  return StationReadResult::kRead;
}

void ReadStation(std::string_view sourcePath, StationDatabase& db,
                 StationReading& reading) noexcept {
  StoredRow* const kept = db.keepRow;
  db.keepRow = &reading.row;
  reading.result = ReadStationRecord(sourcePath, db, reading.record);
  db.keepRow = kept;
  reading.attempts = db.attempts;
  reading.code = db.code;
  try {
    reading.message = db.message;
    reading.changed = db.changed;
  } catch (...) {
    reading.result = StationReadResult::kOutOfMemory;
    reading.row.read = false;
  }
}

} // namespace pyx
