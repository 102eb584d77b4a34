// What of the recordings an export takes: some of the bands (`--bands 1,3-5`) and the samples of
// a time window (`--start`, `--end`, ISO 8601 UTC). A sample is in the window when its time
// (tools/k7/sample_times.h) lies in [start, end).
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <string>

#include "tools/k7/run/time_window.h"

namespace pyx::k7 {

struct ExportSelection {
  std::array<bool, 5> bands{true, true, true, true, true};
  std::int64_t start = std::numeric_limits<std::int64_t>::min(); // microseconds since 1970 UTC
  std::int64_t end = std::numeric_limits<std::int64_t>::max();   // the first microsecond after

  bool Band(int band) const { return bands[static_cast<std::size_t>(band - 1)]; }
  bool AllBands() const { return bands == std::array<bool, 5>{true, true, true, true, true}; }
  TimeWindow Window() const { return {start, end}; }
  bool Windowed() const {
    return start != std::numeric_limits<std::int64_t>::min() ||
           end != std::numeric_limits<std::int64_t>::max();
  }
};

// "1,3-5": band numbers 1 to 5 and ranges of them, separated by commas. Empty when it reads;
// the reason otherwise.
std::string ParseBandList(const std::string& text, std::array<bool, 5>& bands);

// "2019-05-12", "2019-05-12T10:30", "2019-05-12T10:30:00", "2019-05-12T10:30:00.25Z": a date and
// time of UTC (a "Z" at the end, or nothing), to the microsecond at most. Empty when it reads;
// the reason otherwise.
std::string ParseUtcTime(const std::string& text, std::int64_t& micros);

// The scans of a record that lie in the selection's window (run/time_window.h).
ScanRange ScansInWindow(const ExportSelection& selection, std::int64_t segmentStart,
                        std::int64_t rate, std::int64_t first, std::int64_t scans);

} // namespace pyx::k7
