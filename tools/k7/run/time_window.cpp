/*
 * Turns each bound of a window into a scan index within one record, through FirstSampleFrom.
 */
#include "tools/k7/run/time_window.h"

#include <algorithm>

#include "tools/k7/run/sample_times.h"

namespace pyx::k7 {

ScanRange ScansInWindow(const TimeWindow& window, std::int64_t segmentStart, std::int64_t rate,
                        std::int64_t first, std::int64_t scans) {
  const auto within = [&](std::int64_t at) {
    // With first 100 and scans 50, a bound at sample 120 gives 20 and one at sample 300 gives 50.
    return std::clamp<std::int64_t>(FirstSampleFrom(segmentStart, rate, at) - first, 0, scans);
  };
  ScanRange r;
  // An open bound skips the arithmetic, where the largest end less a negative segment start would
  // overflow.
  r.begin = window.start == std::numeric_limits<std::int64_t>::min() ? 0 : within(window.start);
  r.end = window.end == std::numeric_limits<std::int64_t>::max() ? scans : within(window.end);
  r.end = std::max(r.end, r.begin);
  return r;
}

} // namespace pyx::k7
