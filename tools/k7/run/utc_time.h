// Times as UTC text: seconds since 1970-01-01 00:00:00 in the proleptic Gregorian calendar,
// without leap seconds, as the series header's start time counts them.
#pragma once

#include <cstdint>
#include <string>

#include "host/civil_time.h"

namespace pyx::k7 {

std::string UtcText(std::int64_t seconds); // "2019-05-12 10:30:00 UTC"
std::string UtcIso(std::int64_t seconds);  // "2019-05-12T10:30:00Z"

// Shortest decimal text that reads back as the same value.
std::string Shortest(double value);
std::string Shortest(float value);

} // namespace pyx::k7
