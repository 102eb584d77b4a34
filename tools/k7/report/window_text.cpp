/*
 * Puts the ends of a time window into words, leaving out an end that still has its default value.
 */
#include "tools/k7/report/window_text.h"

#include "tools/k7/run/band_segments.h"
#include "tools/k7/run/sample_times.h"

namespace pyx::k7 {

// Microseconds are handled as samples at a rate of a million, so the band code's formatter serves
// here too.
std::string WindowTimeText(std::int64_t micros) {
  return SampleTimeIso(MicrosecondTime(micros), kMicrosPerSecond, 0);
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
