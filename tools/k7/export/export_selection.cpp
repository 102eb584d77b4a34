/*
 * Reads the band list and the window's times from text, and finds which scans fall in the window.
 * Both parsers move a position `at` through the text with Digits and Char, which advance it only
 * on a match, and accept the text only when it is used up.
 */
#include "tools/k7/export/export_selection.h"

#include <algorithm>
#include <cctype>
#include <cstddef>

#include "host/civil_time.h"
#include "tools/k7/run/sample_times.h"

namespace pyx::k7 {
namespace {

// Reads exactly `digits` decimal digits at `at`.
bool Digits(const std::string& text, std::size_t& at, std::size_t digits, int& value) {
  if (at + digits > text.size()) return false;
  value = 0;
  for (std::size_t i = 0; i < digits; ++i) {
    const char c = text[at + i];
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    value = value * 10 + (c - '0');
  }
  at += digits;
  return true;
}

bool Char(const std::string& text, std::size_t& at, char c) {
  if (at >= text.size() || text[at] != c) return false;
  ++at;
  return true;
}

// `month` must be 1 to 12, as it indexes the table.
int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

} // namespace

std::string ParseBandList(const std::string& text, std::array<bool, 5>& bands) {
  bands.fill(false);
  const char* const wrong = "a list of band numbers 1 to 5 and ranges, such as 1,3-5";
  std::size_t at = 0;
  while (true) {
    int first = 0;
    if (!Digits(text, at, 1, first) || first < 1 || first > 5) return wrong;
    int last = first;
    // Without a '-' the band stands alone and `last` stays equal to `first`. Once a '-' is taken a
    // digit must follow: "3-5" sets indices 2 to 4, while "3-" and "5-3" are refused.
    if (Char(text, at, '-') && (!Digits(text, at, 1, last) || last < first || last > 5)) {
      return wrong;
    }
    for (int b = first; b <= last; ++b)
      bands[static_cast<std::size_t>(b - 1)] = true;
    // The text may end only after a band, so "1," goes round again and fails at the missing digit,
    // as an empty text does at once. Repeated bands are harmless.
    if (at == text.size()) return "";
    if (!Char(text, at, ',')) return wrong;
  }
}

std::string ParseUtcTime(const std::string& text, std::int64_t& micros) {
  const char* const wrong = "a UTC time in ISO 8601, such as 2019-05-12 or 2019-05-12T10:30:00.25Z";
  std::size_t at = 0;
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, fraction = 0;
  if (!Digits(text, at, 4, year) || !Char(text, at, '-') || !Digits(text, at, 2, month) ||
      !Char(text, at, '-') || !Digits(text, at, 2, day)) {
    return wrong;
  }
  if (Char(text, at, 'T')) {
    if (!Digits(text, at, 2, hour) || !Char(text, at, ':') || !Digits(text, at, 2, minute)) {
      return wrong;
    }
    if (Char(text, at, ':')) {
      if (!Digits(text, at, 2, second)) return wrong;
      if (Char(text, at, '.')) {
        std::size_t digits = 0;
        // At most six digits are taken, then padded to microseconds: ".25" gives 25 from two
        // digits, and four more tens make 250000. A seventh digit is left over and fails the check
        // that the text is used up.
        for (; digits < 6 && at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]));
             ++digits, ++at)
          fraction = fraction * 10 + (text[at] - '0');
        if (digits == 0) return wrong;
        for (; digits < 6; ++digits)
          fraction *= 10;
      }
    }
    // The result is ignored because the 'Z' is optional; it is looked for only after a time, so a
    // bare date with a 'Z' is refused.
    Char(text, at, 'Z');
  }
  if (at != text.size()) return wrong;
  // The month is tested before DaysInMonth uses it. A second of 60 is refused, and `micros` is
  // written only once everything has passed.
  if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) || hour > 23 ||
      minute > 59 || second > 59) {
    return "not a date and time of the calendar";
  }
  micros = (DaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second) *
               kMicrosPerSecond +
           fraction;
  return "";
}

ScanRange ScansInWindow(const ExportSelection& selection, std::int64_t segmentStart,
                        std::int64_t rate, std::int64_t first, std::int64_t scans) {
  return ScansInWindow(selection.Window(), segmentStart, rate, first, scans);
}

} // namespace pyx::k7
