/*
 * Checks or makes the codes as bare text; the station number is not padded, so 7 gives 7.
 */
#include "tools/k7/run/stream_codes.h"

namespace pyx::k7 {

bool ValidNetworkCode(const std::string& code) {
  if (code.empty() || code.size() > 2) return false;
  for (const char c : code) {
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

std::optional<std::string> StationCode(std::int64_t station) {
  if (station < 0 || station > 99999) return std::nullopt;
  return std::to_string(station);
}

// Two characters only for a band of one digit: 5 gives 05, 10 would give 010.
std::string LocationCode(int band) {
  return "0" + std::to_string(band);
}

} // namespace pyx::k7
