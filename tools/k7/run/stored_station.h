// The station code of a recording's exports, from the station number as its database stores it.
//
// The converter reads the station column as SQLite converts it to a 32-bit integer, and the host
// receives that: the low 32 bits of an integer (2^40 reads 0, 2^32 + 1203 reads 1203), a real cut
// toward zero (1203.7 reads 1203), the number a text begins with ('12ab' reads 12, 'abc' 0), 0 for
// NULL. An archive's station code must be the number the recording holds, so the exports take
// the stored value itself: a whole number, 0 to 99999. A whole number is an integer, a real
// without a fraction (1203.0, which SQLite compares equal to 1203), or a text that is the decimal
// digits of one and nothing else but blanks around them ('1203', ' 1203 ', '-5'). Any other value
// (a real with a fraction, another text, NULL, a blob) has no station code, and neither has a
// whole number outside 0 to 99999.
#pragma once

#include <optional>
#include <string>

#include "station/stored_row.h"

namespace pyx::k7 {

// The whole number a stored value is, by the rule above; nullopt where it is none (or is one
// outside the 64-bit range).
std::optional<std::int64_t> StoredWholeNumber(const StoredValue& value);

// The station code of the stored row's station column; nullopt with `why` set to one sentence
// ("station number 1099511627776 does not fit a station code of 1 to 5 digits") where it has
// none.
std::optional<std::string> StoredStationCode(const StoredRow& row, std::string& why);

} // namespace pyx::k7
