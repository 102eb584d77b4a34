// Reading the station row of a recording database (.mtb, SQLite).
#pragma once

#include <string>
#include <string_view>

#include "station/read_only_vfs.h"
#include "station/station_record.h"
#include "station/stored_row.h"

struct sqlite3;
struct sqlite3_stmt;

namespace pyx {

// Why a station row could not be read; kRead when it was.
enum class StationReadResult {
  kRead,
  kPathNotConvertible, // the code-page conversion of the path failed
  kOpenFailed,         // no database at the path, or it cannot be opened (not a regular file)
  kPrepareFailed,      // no SQLite database, no table stationInfo, or a column missing
  kNoRow,              // stationInfo is empty
  kHotJournal,         // a hot journal lies beside it: an interrupted change that is not undone
  kStepFailed,         // reading the row failed
  kOverBudget,         // the station query ran past its work budget
  kOutOfMemory,        // memory ran out on the way
  kLockedByWriter,     // a program writing the database kept its lock through every attempt
  kChangedWhileRead,   // the database changed while it was read, at every attempt
};
// "station row read", "database cannot be opened", ...
const char* ToString(StationReadResult result);
// "read", "open_failed", ...: lower case and underscores, never changed once given.
const char* ReasonCode(StationReadResult result);

// The reader's storage: the UTF-8 path, the URI handed to SQLite, the two handles, the file
// system the database is read through, and SQLite's own account of the last failure.
// ReadStationRecord sets both handles to null when it starts and each to null again when its
// release (finalize, close) answers SQLITE_OK; the statement is finalized and the connection
// closed before it returns. After a failed step the finalize repeats the step's error, so the
// statement handle then keeps its (released) value until the next call.
struct StationDatabase {
  StationRecord scratch; // the row as read, handed over only when the read is found whole
  std::string utf8Path;
  std::string uri;
  sqlite3* connection = nullptr;
  sqlite3_stmt* statement = nullptr;
  ReadOnlyVfs vfs;
  // Where set, the name of a file system registered over `vfs` that the database is opened
  // through (OpenRecordingDatabase's `through`); null: `vfs` itself.
  const char* openThrough = nullptr;
  int code = 0;        // SQLite's extended result code of the failure (0: none)
  std::string message; // its message (sqlite3_errmsg, or sqlite3_errstr without a connection)
  int attempts = 0;    // reads made; more than one where a writer's lock or change came between
  const char* changed = ""; // for kChangedWhileRead: what was found changed
  // Where set, the read keeps the row as stored there too (the tools show it; the plug-in keeps
  // none, and then nothing of a text is copied while the database is open). Left unread
  // (`read` false) on every answer but kRead.
  StoredRow* keepRow = nullptr;
};

// One read of a recording's station row and all it met: for a program that runs the converter
// more than once over one recording (a band at a time, on several threads) and must give every
// run the same committed row (ConverterState::given), and show that row and that read's account.
struct StationReading {
  StationReadResult result = StationReadResult::kRead;
  StationRecord record;
  StoredRow row;
  int attempts = 0;    // reads made (StationDatabase::attempts)
  int code = 0;        // SQLite's extended result code of the failure
  std::string message; // its message
  std::string changed; // for kChangedWhileRead: what was found changed
};

// Opens the database named by `sourcePath` (trailing blanks are not part of the path) read-only,
// reads the first stationInfo row into `record` and closes the database again on every path. No
// file is created, changed or deleted, and nothing but a regular file is opened: a database
// without a journal or log beside it is read as it is (immutable, no locks); a hot journal is
// not rolled back but answered with kHotJournal; committed frames of a log are read from it.
// The row is one committed state of the database: the read holds SQLite's shared lock (and, for
// a log, the shared lock that keeps checkpoints out), and where a lock cannot be had, the files
// are compared before and after. A writer's lock or a change found makes the read start again,
// a few times within a fraction of a second, before it gives up with kLockedByWriter or
// kChangedWhileRead. `record` is left as it was on every answer but kRead.
StationReadResult ReadStationRecord(std::string_view sourcePath, StationDatabase& db,
                                    StationRecord& record) noexcept;

// ReadStationRecord into `reading`, keeping the row as stored and the read's account; `db` is the
// caller's (one per thread). An allocation failure is kOutOfMemory.
void ReadStation(std::string_view sourcePath, StationDatabase& db,
                 StationReading& reading) noexcept;

} // namespace pyx
