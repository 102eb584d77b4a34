#include "tools/k7/stored_row.h"

#include <sqlite3.h>

#include "platform/path_encoding.h"
#include "station/recording_database.h"
#include "station/station_query.h"

namespace pyx::k7 {

namespace {

StoredValue ColumnValue(sqlite3_stmt* s, int column) {
  StoredValue v;
  switch (sqlite3_column_type(s, column)) {
  case SQLITE_INTEGER:
    v.kind = StoredValue::Kind::kInteger;
    v.integer = sqlite3_column_int64(s, column);
    break;
  case SQLITE_FLOAT:
    v.kind = StoredValue::Kind::kReal;
    v.real = sqlite3_column_double(s, column);
    break;
  case SQLITE_TEXT:
  case SQLITE_BLOB: {
    const bool text = sqlite3_column_type(s, column) == SQLITE_TEXT;
    const void* p = text ? static_cast<const void*>(sqlite3_column_text(s, column))
                         : sqlite3_column_blob(s, column);
    const int n = sqlite3_column_bytes(s, column);
    v.kind = text ? StoredValue::Kind::kText : StoredValue::Kind::kBlob;
    if (p != nullptr && n > 0)
      v.bytes.assign(static_cast<const char*>(p), static_cast<std::size_t>(n));
    break;
  }
  default:
    break;
  }
  return v;
}

} // namespace

StoredRow ReadStoredRow(std::string_view narrowPath) {
  StoredRow row;
  std::string utf8;
  if (!NarrowPathToUtf8(narrowPath, utf8)) {
    row.message = "path cannot be converted to UTF-8";
    return row;
  }
  // Read exactly as the plug-in reads it: through the read-only file system, so that nothing
  // beside the database is ever created, changed or deleted.
  ReadOnlyVfs vfs;
  std::string uri;
  sqlite3* db = nullptr;
  const int opened = OpenRecordingDatabase(utf8, vfs, uri, &db);
  if (opened != SQLITE_OK) {
    row.message = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(opened);
    sqlite3_close(db);
    return row;
  }
  // The converter's query under the converter's budget, so that a view computing without end
  // stops here as it does there.
  StepBudget budget;
  InstallStepBudget(db, budget);
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, kStationQuery.data(), kStationQueryBytes, &statement, nullptr) !=
      SQLITE_OK) {
    row.message = sqlite3_errmsg(db);
    sqlite3_close(db);
    return row;
  }
  const int step = sqlite3_step(statement);
  if (step == SQLITE_ROW) {
    row.read = true;
    for (int i = 0; i < kStationColumnCount; ++i)
      row.columns[i] = ColumnValue(statement, i);
  } else if (step != SQLITE_DONE) {
    row.message = sqlite3_errmsg(db);
  }
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return row;
}

} // namespace pyx::k7
