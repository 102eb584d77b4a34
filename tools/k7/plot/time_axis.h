// The ticks of a figure's UTC time axis: a step that reads well on a clock or a calendar, from
// microseconds to days, and per tick its time of day with the digits the step needs and the date
// wherever it differs from the tick before, so that a span of days reads as dates and a span of a
// fraction of a second as fractional seconds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pyx::k7 {

struct TimeTick {
  double at = 0.0;  // seconds after the axis's origin
  std::string time; // "10:30", "10:30:05", "10:30:00.005"
  std::string date; // "2019-05-12" on the first tick and where the date changes, else empty
};

// The step in seconds for about `count` steps over `span` seconds: 1, 2 or 5 times a power of ten
// below a second; 1, 2, 5, 10, 15 or 30 seconds or minutes; 1, 2, 3, 6 or 12 hours; whole days.
double TimeStep(double span, int count);

// Ticks at the multiples of the step in UTC (midnight, the hour, the second, ...) from `from` to
// `to`, in seconds after `origin` (whole seconds since 1970-01-01 00:00:00 UTC), so that steps of
// microseconds are exact at any date.
std::vector<TimeTick> TimeTicks(std::int64_t origin, double from, double to, int count);

} // namespace pyx::k7
