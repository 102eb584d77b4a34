// Start seconds from the start time text (see start_time.h).
#include "tools/k7synth/start_time.h"

#include <array>
#include <optional>
#include <string>

namespace pyx::k7synth {
namespace {

// Turns a start time text into a 32-bit count of seconds since 1970-01-01. PredictStartTime brings
// the text to a fixed width, has ReadField read the six fields in turn, then checks the date and
// adds the time of day to the days from DaysFromCivil. An unreadable field ends the work at once,
// while a lone sign is only remembered, so a later unreadable field still decides the result.
constexpr std::size_t kTextWidth = 32;

struct Field {
  std::size_t first; // 1-based column
  std::size_t width;
};
constexpr std::array<Field, 6> kFields = {{{1, 4}, {6, 2}, {9, 2}, {12, 2}, {15, 2}, {18, 2}}};

enum class FieldRead { kValue, kUnreadable, kUnpredictable };

FieldRead ReadField(std::string_view field, std::int64_t& value) {
  bool negative = false;
  bool signSeen = false;
  bool digitSeen = false;
  value = 0;
  for (const char c : field) {
    if (c == ' ') continue;
    if (c == '+' || c == '-') {
      // A sign only leads: "5-" (a one-digit month followed by the separator) is no number.
      if (signSeen || digitSeen) return FieldRead::kUnreadable;
      signSeen = true;
      negative = c == '-';
      continue;
    }
    if (c < '0' || c > '9') return FieldRead::kUnreadable;
    digitSeen = true;
    value = value * 10 + (c - '0');
  }
  if (signSeen && !digitSeen) return FieldRead::kUnpredictable;
  if (negative) value = -value;
  return FieldRead::kValue;
}

bool IsLeap(std::int64_t y) {
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

bool IsValidDate(std::int64_t y, std::int64_t m, std::int64_t d) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month must pass this check before it indexes kDays.
  if (y < 1 || m < 1 || m > 12 || d < 1) return false;
  const int days = kDays[m - 1] + (m == 2 && IsLeap(y) ? 1 : 0);
  return d <= days;
}

} // namespace

std::int64_t DaysFromCivil(std::int64_t year, unsigned month, unsigned day) {
  const std::int64_t y = year - (month <= 2 ? 1 : 0);
  // Years are counted from March, which puts the leap day last. For 1970-01-01, y is 1969, era 4,
  // yoe 369, doy 306 and doe 135080, so the result is 4 * 146097 + 135080 - 719468 = 0.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);                         // [0, 399]
  const unsigned doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1; // [0, 365]
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;                    // [0, 146096]
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

StartTime PredictStartTime(std::string_view text) {
  std::string fixed(text.substr(0, kTextWidth));
  // Blanks fill a short text, so substr stays in range and absent fields read as 0: "2024-05-01"
  // gives midnight.
  fixed.resize(kTextWidth, ' ');
  std::array<std::int64_t, 6> v = {};
  bool unpredictable = false;
  for (std::size_t i = 0; i < kFields.size(); ++i) {
    const std::string_view field =
        std::string_view(fixed).substr(kFields[i].first - 1, kFields[i].width);
    const FieldRead r = ReadField(field, v[i]);
    if (r == FieldRead::kUnreadable) return {StartTime::Kind::kUnreadable, 0};
    if (r == FieldRead::kUnpredictable) unpredictable = true;
  }
  if (unpredictable || !IsValidDate(v[0], v[1], v[2])) return {};
  // The time fields have no range check: hour 24 gives midnight of the next day.
  const std::int64_t seconds =
      DaysFromCivil(v[0], static_cast<unsigned>(v[1]), static_cast<unsigned>(v[2])) * 86400 +
      v[3] * 3600 + v[4] * 60 + v[5];
  return {StartTime::Kind::kSeconds, static_cast<std::int32_t>(static_cast<std::uint32_t>(
                                         static_cast<std::uint64_t>(seconds)))};
}

} // namespace pyx::k7synth
