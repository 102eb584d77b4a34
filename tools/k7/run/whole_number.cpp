/*
 * Checks a number's text by its sign, its digits and then its range; the refusal is built first
 * and returned by whichever step fails.
 */
#include "tools/k7/run/whole_number.h"

#include <cerrno>
#include <cstdlib>

namespace pyx::k7 {

std::string WholeNumberRange(long long low, long long high) {
  if (high >= INT_MAX) return "of " + std::to_string(low) + " or more";
  return "of " + std::to_string(low) + " to " + std::to_string(high);
}

std::string WholeNumberRefusal(const std::string& text, long long low, long long high,
                               const std::string& what) {
  std::string refusal = what + " " + WholeNumberRange(low, high) + ", not '" + text + "'";
  if (text.empty()) return refusal;
  const std::size_t digits = text[0] == '+' || text[0] == '-' ? 1 : 0;
  if (digits == text.size()) return refusal;
  for (std::size_t i = digits; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return refusal;
  }
  // strtoll tells of overflow through errno, which it does not clear on success, so a value left
  // by an earlier call would refuse a good number.
  errno = 0;
  const long long value = std::strtoll(text.c_str(), nullptr, 10);
  if (errno == ERANGE || value < low || value > high) return refusal;
  return "";
}

// Both ends lie within an int, so the refusal names both: a whole number of seconds of -1000000000
// to 1000000000, not 'x'.
std::string ClockOffsetRefusal(const std::string& text) {
  return WholeNumberRefusal(text, -kMaxClockOffset, kMaxClockOffset, "a whole number of seconds");
}

} // namespace pyx::k7
