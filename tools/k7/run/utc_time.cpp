/*
 * Makes text of times through ToCivil and one shared snprintf call, and of reals through to_chars,
 * which no locale changes.
 */
#include "tools/k7/run/utc_time.h"

#include <charconv>
#include <cstdio>

namespace pyx::k7 {

namespace {
// The pattern must take the year as a long long, then month to second in that order.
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

std::string Shortest(double value) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, r.ptr);
}

// Apart from the double form, since 0.1f widened to a double would read 0.10000000149011612.
std::string Shortest(float value) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, r.ptr);
}

} // namespace pyx::k7
