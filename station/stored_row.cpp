/*
 * Copies every column of the current row into a StoredValue, fetching each by the storage class
 * SQLite reports for it.
 */
#include "station/stored_row.h"

#include <sqlite3.h>

namespace pyx {

namespace {

void ReadColumnValue(sqlite3_stmt* s, int column, StoredValue& v) {
  // Retries refill the same row, so the earlier value is cleared; SQL NULL keeps this default.
  v = StoredValue{};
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
    // Asked after the fetch, so it counts the UTF-8 bytes just returned, embedded zeros included.
    const int n = sqlite3_column_bytes(s, column);
    v.kind = text ? StoredValue::Kind::kText : StoredValue::Kind::kBlob;
    // A zero-length blob comes back as a null pointer; its kind still tells it from NULL.
    if (p != nullptr && n > 0)
      v.bytes.assign(static_cast<const char*>(p), static_cast<std::size_t>(n));
    break;
  }
  default:
    break;
  }
}

} // namespace

void ReadStoredColumns(sqlite3_stmt* statement, StoredRow& row) {
  for (int i = 0; i < kStationColumnCount; ++i)
    ReadColumnValue(statement, i, row.columns[i]);
  // Set last: a bad_alloc midway leaves the false that ReadStationRecord stored before the
  // attempt.
  row.read = true;
}

} // namespace pyx
