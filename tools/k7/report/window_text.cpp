#include "tools/k7/report/window_text.h"

#include <cstdio>

#include "tools/k7/run/sample_times.h"
#include "tools/k7/run/utc_time.h"

namespace pyx::k7 {

std::string WindowTimeText(std::int64_t micros) {
  std::int64_t seconds = micros / kMicrosPerSecond;
  std::int64_t rest = micros % kMicrosPerSecond;
  if (rest < 0) {
    rest += kMicrosPerSecond;
    --seconds;
  }
  std::string text = UtcIso(seconds);
  if (rest == 0) return text;
  char fraction[16];
  std::snprintf(fraction, sizeof fraction, ".%06lld", static_cast<long long>(rest));
  std::string digits(fraction);
  while (digits.back() == '0')
    digits.pop_back();
  text.insert(text.size() - 1, digits); // before the "Z"
  return text;
}

std::string WindowSentence(const TimeWindow& window) {
  if (window.Whole()) return "";
  const bool hasStart = window.start != TimeWindow().start;
  const bool hasEnd = window.end != TimeWindow().end;
  std::string s = "The figures take the samples";
  if (hasStart) s += " from " + WindowTimeText(window.start);
  if (hasEnd) s += std::string(hasStart ? " to" : "") + " before " + WindowTimeText(window.end);
  if (!hasEnd) s += " on";
  return s + "; the bands and their segments are shown whole.";
}

} // namespace pyx::k7
