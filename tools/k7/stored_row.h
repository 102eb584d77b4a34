// The stationInfo row as the database stores it: every column of the station query with its
// storage class (NULL, integer, real, text, blob), read on a read-only connection, and SQLite's
// own message when the database cannot be opened, prepared or stepped. The converter reads the
// same row into its StationRecord, where NULL is 0, 0.0 or blanks; this is the row as it is.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "station/station_query.h"

namespace pyx::k7 {

struct StoredValue {
  enum class Kind { kNull, kInteger, kReal, kText, kBlob };
  Kind kind = Kind::kNull;
  std::int64_t integer = 0;
  double real = 0.0;
  std::string bytes; // text or blob
};

struct StoredRow {
  bool read = false;   // a row was read
  std::string message; // SQLite's message when a step of the read failed, else empty
  std::array<StoredValue, kStationColumnCount> columns{};
};

// Reads the first row of the station query from the database at `narrowPath` (the recording's
// path in the host's narrow encoding), with the same work budget as the converter's query.
StoredRow ReadStoredRow(std::string_view narrowPath);

} // namespace pyx::k7
