// Times of the samples of a segment, in microseconds since 1970-01-01 00:00:00 UTC: sample n of a
// segment starting at `start` at `rate` samples per second lies at start + n / rate, rounded to
// the nearest microsecond (a half upwards). A miniSEED record starts at its first sample's time,
// and a time window or a day keeps the samples whose time lies in it, so that every part of an
// export places a sample at the same microsecond. Integer arithmetic throughout: exact for any
// sample count a recording can hold.
#pragma once

#include <cstdint>

namespace pyx::k7 {

inline constexpr std::int64_t kMicrosPerSecond = 1000000;
inline constexpr std::int64_t kMicrosPerDay = 86400 * kMicrosPerSecond;

constexpr std::int64_t SampleMicros(std::int64_t start, std::int64_t n, std::int64_t rate) {
  const std::int64_t rest = n % rate;
  return start + n / rate * kMicrosPerSecond + (2 * rest * kMicrosPerSecond + rate) / (2 * rate);
}

// The same in nanoseconds, for the times written to the nanosecond (CSV, inspect, Python): the
// nanoseconds of sample `rest` (0 to rate - 1) after a whole second, rounded to the nearest (a
// half upwards), stay below one second; sample n of a segment starting at the whole second
// `start` lies at SampleNanos(start, n, rate) since 1970-01-01 00:00:00.
inline constexpr std::int64_t kNanosPerSecond = 1000000000;

constexpr std::int64_t RestNanos(std::int64_t rest, std::int64_t rate) {
  return (rest * 2 * kNanosPerSecond + rate) / (2 * rate);
}

constexpr std::int64_t SampleNanos(std::int64_t start, std::int64_t n, std::int64_t rate) {
  return (start + n / rate) * kNanosPerSecond + RestNanos(n % rate, rate);
}

// The first sample n >= 0 of such a segment whose time is `at` or later.
constexpr std::int64_t FirstSampleFrom(std::int64_t start, std::int64_t rate, std::int64_t at) {
  if (at <= start) return 0;
  // round(n * 10^6 / rate) >= d exactly when 2 n 10^6 >= (2 d - 1) rate; d counted in whole
  // seconds and the microseconds after them, so that no product outgrows 64 bits.
  const std::int64_t d = at - start;
  const std::int64_t seconds = d / kMicrosPerSecond;
  const std::int64_t micros = d % kMicrosPerSecond;
  std::int64_t n = seconds * rate;
  if (micros > 0)
    n += ((2 * micros - 1) * rate + 2 * kMicrosPerSecond - 1) / (2 * kMicrosPerSecond);
  return n;
}

// The day (days since 1970-01-01, UTC) of a time in microseconds, and the day's first
// microsecond.
constexpr std::int64_t DayOf(std::int64_t micros) {
  return micros >= 0 ? micros / kMicrosPerDay : -((-micros + kMicrosPerDay - 1) / kMicrosPerDay);
}
constexpr std::int64_t DayStart(std::int64_t day) {
  return day * kMicrosPerDay;
}

static_assert(SampleMicros(0, 12, 192000) == 63);    // 62.5 µs, a half upwards
static_assert(SampleMicros(0, 1, 24000) == 42);      // 41.67 µs
static_assert(SampleMicros(5, 15, 15) == 1000005);   // whole seconds
static_assert(FirstSampleFrom(0, 192000, 63) == 12); // 62.5 rounds to 63
static_assert(FirstSampleFrom(0, 192000, 64) == 13);
static_assert(FirstSampleFrom(0, 24000, 1000000) == 24000);
static_assert(FirstSampleFrom(10, 15, 10) == 0);
static_assert(SampleNanos(0, 1, 192000) == 5208 && SampleNanos(0, 3, 192000) == 15625);
static_assert(SampleNanos(10, 24001, 24000) == 11 * kNanosPerSecond + 41667);
static_assert(RestNanos(191999, 192000) < kNanosPerSecond);
static_assert(DayOf(-1) == -1 && DayOf(0) == 0 && DayOf(kMicrosPerDay) == 1);

} // namespace pyx::k7
