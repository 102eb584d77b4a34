/*
 * Writes a rate in whole hertz or kilohertz, dropping fractions.
 */
#include "tools/k7/run/rate_text.h"

namespace pyx::k7 {

std::string RateText(double rate) {
  // 44100 leaves remainder 100, so it stays "44100 Hz".
  return rate >= 24000 && static_cast<long long>(rate) % 1000 == 0
             ? std::to_string(static_cast<long long>(rate / 1000)) + " kHz"
             : std::to_string(static_cast<long long>(rate)) + " Hz";
}

} // namespace pyx::k7
