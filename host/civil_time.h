// Seconds since 1970-01-01 00:00:00 as a date and time of the proleptic Gregorian calendar,
// without leap seconds, as the series header's start time counts them. The reference host
// prints header start times with it, and k7 its UTC texts.
#pragma once

#include <cstdint>

namespace pyx {

struct CivilTime {
  std::int64_t year;
  int month, day, hour, minute, second;
};

CivilTime ToCivil(std::int64_t seconds);
// Its inverse for a date: days since 1970-01-01 of year-month-day (month 1 to 12, day 1 to 31).
std::int64_t DaysFromCivil(std::int64_t year, int month, int day);

} // namespace pyx
