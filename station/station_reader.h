// Reading the station row of a recording database (.mtb, SQLite).
#pragma once

#include <string>
#include <string_view>

#include "station/station_record.h"

struct sqlite3;
struct sqlite3_stmt;

namespace pyx {

// Why a station row could not be read; kRead when it was.
enum class StationReadResult {
  kRead,
  kPathNotConvertible, // the code-page conversion of the path failed
  kOpenFailed,         // no database at the path, or it cannot be opened
  kPrepareFailed,      // no SQLite database, no table stationInfo, or a column missing
  kNoRow,              // stationInfo is empty
};
const char* ToString(StationReadResult result);

// The reader's storage: the UTF-8 path handed to SQLite and the two handles. ReadStationRecord
// sets both to null when it starts and each to null again when its release (finalize, close)
// answers SQLITE_OK; the statement is finalized and the connection closed before it returns.
// After a failed step the finalize repeats the step's error, so the statement handle then keeps
// its (released) value until the next call.
struct StationDatabase {
  std::string utf8Path;
  sqlite3* connection = nullptr;
  sqlite3_stmt* statement = nullptr;
};

// Opens the database named by `sourcePath` (trailing blanks are not part of the path), reads the
// first stationInfo row into `record` and closes the database again on every path.
StationReadResult ReadStationRecord(std::string_view sourcePath, StationDatabase& db,
                                    StationRecord& record);

} // namespace pyx
