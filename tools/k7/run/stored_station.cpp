/*
 * Turns the station column of a stored row into a station code in two steps: the value is first
 * reduced to a 64-bit whole number, then StationCode checks its range. A failure in either step
 * gives the same message, which shows the value as stored.
 */
#include "tools/k7/run/stored_station.h"

#include <charconv>
#include <cmath>
#include <string_view>

#include "station/station_query.h"
#include "tools/k7/run/stored_text.h"
#include "tools/k7/run/stream_codes.h"

namespace pyx::k7 {

namespace {

// 2^63: the first real past the 64-bit range (every real below it that has no fraction fits).
constexpr double kInt64Bound = 9223372036854775808.0;

std::optional<std::int64_t> WholeNumberText(std::string_view text) {
  constexpr std::string_view kBlanks = " \t\n\f\r\v";
  const std::size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return std::nullopt;
  text = text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
  // from_chars takes a minus sign but no plus, so a plus is dropped here; '+-5' must be refused at
  // once, or the rest would read as -5.
  if (text.front() == '+') {
    text.remove_prefix(1);
    if (text.empty() || text.front() == '-') return std::nullopt;
  }
  std::int64_t n = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, n);
  // A ptr short of the end means that something follows the digits ('12ab' stops at the a); ec
  // catches a text without digits and a number past 64 bits.
  if (ec != std::errc() || ptr != end) return std::nullopt;
  return n;
}

} // namespace

std::optional<std::int64_t> StoredWholeNumber(const StoredValue& value) {
  switch (value.kind) {
  case StoredValue::Kind::kInteger:
    return value.integer;
  case StoredValue::Kind::kReal:
    if (!std::isfinite(value.real) || std::trunc(value.real) != value.real) return std::nullopt;
    // Checked before the cast, which is undefined for a real out of range; -2^63 itself fits and
    // passes.
    if (value.real >= kInt64Bound || value.real < -kInt64Bound) return std::nullopt;
    return static_cast<std::int64_t>(value.real);
  case StoredValue::Kind::kText:
    return WholeNumberText(value.bytes);
  case StoredValue::Kind::kNull:
  case StoredValue::Kind::kBlob:
    break;
  }
  return std::nullopt;
}

std::optional<std::string> StoredStationCode(const StoredRow& row, std::string& why) {
  if (!row.read) {
    why = "station row cannot be read";
    return std::nullopt;
  }
  const StoredValue& stored = row.columns[kStation];
  const std::optional<std::int64_t> number = StoredWholeNumber(stored);
  std::optional<std::string> code = number ? StationCode(*number) : std::nullopt;
  if (!code) {
    why = "station number " + StoredText(stored) + " does not fit a station code of 1 to 5 digits";
  }
  return code;
}

} // namespace pyx::k7
