// A window of time, [start, end) in microseconds since 1970 UTC, and the scans of a record that
// lie in it: a sample is in the window when its time (sample_times.h) is.
#pragma once

#include <cstdint>
#include <limits>

namespace pyx::k7 {

struct TimeWindow {
  std::int64_t start = std::numeric_limits<std::int64_t>::min(); // none: from the first sample
  std::int64_t end = std::numeric_limits<std::int64_t>::max();   // none: to the last

  bool Whole() const {
    return start == std::numeric_limits<std::int64_t>::min() &&
           end == std::numeric_limits<std::int64_t>::max();
  }
};

// The scans of a record that lie in the window: the record's first scan is scan `first` of a
// segment starting at `segmentStart` (microseconds) at `rate` scans per second, and it holds
// `scans` of them; [begin, end) counted within the record.
struct ScanRange {
  std::int64_t begin = 0;
  std::int64_t end = 0;
};
ScanRange ScansInWindow(const TimeWindow& window, std::int64_t segmentStart, std::int64_t rate,
                        std::int64_t first, std::int64_t scans);

} // namespace pyx::k7
