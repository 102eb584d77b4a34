/*
 * Turns seconds counted from 1970-01-01 UTC into calendar dates and fixed-layout text, and
 * floating-point numbers into short text. The time functions share one formatter, which splits the
 * seconds with ToCivil; the number functions stand apart. No state is kept between calls.
 */
#include "tools/k7/utc_time.h"

#include <charconv>
#include <cstdio>

namespace pyx::k7 {

CivilTime ToCivil(std::int64_t seconds) {
  std::int64_t days = seconds / 86400;
  std::int64_t rest = seconds % 86400;
  // C++ division truncates toward zero, so a time before 1970 must borrow a day: -1 gives rest
  // 86399 and day -1, which is 1969-12-31 23:59:59.
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  // Days since 1970-01-01 to a date, in eras of 400 years (146,097 days).
  const std::int64_t z = days + 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Years here start on 1 March, so the leap day falls last. Day 306 gives mp 10, hence month 1,
  // day 1, and the year then goes up by one.
  const std::int64_t mp = (5 * doy + 2) / 153;
  const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  return CivilTime{yoe + era * 400 + (m <= 2 ? 1 : 0),
                   m,
                   d,
                   static_cast<int>(rest / 3600),
                   static_cast<int>(rest / 60 % 60),
                   static_cast<int>(rest % 60)};
}

namespace {
std::string Format(std::int64_t seconds, const char* pattern) {
  const CivilTime c = ToCivil(seconds);
  char buf[80];
  std::snprintf(buf, sizeof buf, pattern, static_cast<long long>(c.year), c.month, c.day, c.hour,
                c.minute, c.second);
  return buf;
}
} // namespace

std::string UtcText(std::int64_t seconds) {
  return Format(seconds, "%04lld-%02d-%02d %02d:%02d:%02d UTC");
}

std::string UtcIso(std::int64_t seconds) {
  return Format(seconds, "%04lld-%02d-%02dT%02d:%02d:%02dZ");
}

std::string UtcIsoNanos(std::int64_t seconds, std::int64_t nanoseconds) {
  std::string s = Format(seconds, "%04lld-%02d-%02dT%02d:%02d:%02d");
  char frac[16];
  std::snprintf(frac, sizeof frac, ".%09lldZ", static_cast<long long>(nanoseconds));
  return s + frac;
}

std::string Shortest(double value) {
  char buf[64];
  // to_chars writes no terminator, so r.ptr marks the end.
  const auto r = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, r.ptr);
}

std::string Shortest(float value) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, r.ptr);
}

} // namespace pyx::k7
