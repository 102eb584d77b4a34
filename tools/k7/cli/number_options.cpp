#include "tools/k7/cli/number_options.h"

namespace pyx::k7 {

CLI::Validator WholeNumber(long long low, long long high, const std::string& what) {
  return CLI::Validator(
      [low, high, what](std::string& text) { return WholeNumberRefusal(text, low, high, what); },
      what + " " + WholeNumberRange(low, high));
}

CLI::Validator ClockOffsetSeconds() {
  return CLI::Validator([](std::string& text) { return ClockOffsetRefusal(text); },
                        "a whole number of seconds " +
                            WholeNumberRange(-kMaxClockOffset, kMaxClockOffset));
}

} // namespace pyx::k7
