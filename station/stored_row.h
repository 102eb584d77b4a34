// The stationInfo row as the database stores it: every column of the station query with its
// storage class (NULL, integer, real, text, blob) and its value as stored. The converter reads the
// same row into its StationRecord, where NULL is 0, 0.0 or blanks and a number is cut to 32 bits;
// this is the row as it is, kept by the converter's own read for the programs that show it.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "station/station_query.h"

struct sqlite3_stmt;

namespace pyx {

struct StoredValue {
  enum class Kind { kNull, kInteger, kReal, kText, kBlob };
  Kind kind = Kind::kNull;
  std::int64_t integer = 0;
  double real = 0.0;
  std::string bytes; // text or blob
};

struct StoredRow {
  bool read = false; // a row was read
  std::array<StoredValue, kStationColumnCount> columns{};
};

// The columns of the row `statement` stands on, as stored: to be read before any other reading of
// the row's columns, which may convert them. May throw std::bad_alloc.
void ReadStoredColumns(sqlite3_stmt* statement, StoredRow& row);

} // namespace pyx
