/*
 * Converts between seconds or days since 1970 and calendar dates by integer arithmetic alone,
 * counting years from March so that the leap day comes last.
 */
#include "host/civil_time.h"

namespace pyx {

CivilTime ToCivil(std::int64_t seconds) {
  std::int64_t days = seconds / 86400;
  std::int64_t rest = seconds % 86400;
  // Division rounds toward zero, so times before 1970 borrow a day: -1 becomes day -1 with 86399
  // seconds left, 1969-12-31 23:59:59.
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  // Days since 1970-01-01 to a date, in eras of 400 years (146,097 days).
  const std::int64_t z = days + 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  // Takes out the leap days before dividing: day 1460 gives (1460 - 1) / 365 = 3, so it stays in
  // the era's fourth year as its leap day.
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  // Month 0 is March, so 10 and 11 are January and February, which belong to the next calendar
  // year.
  const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  return CivilTime{yoe + era * 400 + (m <= 2 ? 1 : 0),
                   m,
                   d,
                   static_cast<int>(rest / 3600),
                   static_cast<int>(rest / 60 % 60),
                   static_cast<int>(rest % 60)};
}

std::int64_t DaysFromCivil(std::int64_t year, int month, int day) {
  // The same eras of 400 years, each year counted from the first of March.
  const std::int64_t y = month <= 2 ? year - 1 : year;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

} // namespace pyx
