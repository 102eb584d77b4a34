// A value of the station row as stored, as k7 shows it: NULL, 1203, 12.5, 'text', x'00ff'.
#pragma once

#include <string>

#include "station/stored_row.h"

namespace pyx::k7 {

std::string StoredText(const StoredValue& value);

} // namespace pyx::k7
