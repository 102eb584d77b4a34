#include "tools/k7/cli/number_options.h"

namespace pyx::k7 {

namespace {

// A whole number's text as CLI11 reads it back: without leading zeros, which it would take for
// an octal number ("010" is ten, not eight).
std::string Decimal(const std::string& text) {
  const std::size_t sign = text[0] == '+' || text[0] == '-' ? 1 : 0;
  std::size_t first = text.find_first_not_of('0', sign);
  if (first == std::string::npos) first = text.size() - 1; // all zeros: one stays
  return text.substr(0, sign) + text.substr(first);
}

} // namespace

CLI::Validator WholeNumber(long long low, long long high, const std::string& what) {
  return CLI::Validator(
      [low, high, what](std::string& text) {
        std::string refusal = WholeNumberRefusal(text, low, high, what);
        if (refusal.empty()) text = Decimal(text);
        return refusal;
      },
      what + " " + WholeNumberRange(low, high));
}

CLI::Validator ClockOffsetSeconds() {
  return CLI::Validator(
      [](std::string& text) {
        std::string refusal = ClockOffsetRefusal(text);
        if (refusal.empty()) text = Decimal(text);
        return refusal;
      },
      "a whole number of seconds " + WholeNumberRange(-kMaxClockOffset, kMaxClockOffset));
}

} // namespace pyx::k7
