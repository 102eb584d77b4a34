#include "tools/k7/plot/time_axis.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "host/civil_time.h"

namespace pyx::k7 {
namespace {

// 1, 2 or 5 times a power of ten, the first at or above `raw`.
double NiceStep(double raw) {
  const double p = std::pow(10.0, std::floor(std::log10(raw)));
  for (const double m : {1.0, 2.0, 5.0}) {
    if (m * p >= raw * (1 - 1e-12)) return m * p;
  }
  return 10.0 * p;
}

// Steps of whole seconds that read well on a clock, up to half a day.
constexpr std::int64_t kClockSteps[] = {1,   2,   5,    10,   15,   30,    60,    120,  300,
                                        600, 900, 1800, 3600, 7200, 10800, 21600, 43200};
constexpr std::int64_t kDay = 86400;

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  const std::int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Decimals of the seconds a step below one second needs: 0.5 -> 1, 0.02 -> 2, 0.005 -> 3.
int Decimals(double step) {
  if (step >= 1.0) return 0;
  return static_cast<int>(std::ceil(-std::log10(step) - 1e-9));
}

std::string DateText(const CivilTime& c) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04lld-%02d-%02d", static_cast<long long>(c.year), c.month,
                c.day);
  return buf;
}

std::string ClockText(const CivilTime& c, double step, std::int64_t fraction, int decimals) {
  char buf[48];
  if (step >= 60.0) {
    std::snprintf(buf, sizeof buf, "%02d:%02d", c.hour, c.minute);
  } else if (decimals == 0) {
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", c.hour, c.minute, c.second);
  } else {
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d.%0*lld", c.hour, c.minute, c.second, decimals,
                  static_cast<long long>(fraction));
  }
  return buf;
}

// The multiples of a whole-second step, as absolute seconds, within [origin + from, origin + to].
std::vector<double> WholeSecondTicks(std::int64_t origin, double from, double to,
                                     std::int64_t step) {
  std::vector<double> at;
  const std::int64_t first = FloorDiv(origin + static_cast<std::int64_t>(std::floor(from)), step);
  for (std::int64_t k = first;; ++k) {
    const double t = static_cast<double>(k * step - origin);
    if (t < from) continue;
    if (!(t <= to)) break;
    at.push_back(t);
  }
  return at;
}

// The multiples of a step below one second after the origin; a whole second is a multiple of
// each, so they fall on the same instants at any origin. Each is computed from its index: a
// running sum of steps drifts, and can step past the last one.
std::vector<double> FractionTicks(double from, double to, double step) {
  std::vector<double> at;
  const double first = std::ceil(from / step - 1e-9);
  for (std::int64_t k = 0;; ++k) {
    const double t = (first + static_cast<double>(k)) * step;
    if (!(t <= to + step * 1e-9)) break;
    at.push_back(t);
  }
  return at;
}

} // namespace

double TimeStep(double span, int count) {
  const double raw = count > 0 ? span / count : span;
  if (!(raw > 0) || !std::isfinite(raw)) return 1.0;
  if (raw < 1.0) return std::max(NiceStep(raw), 1e-9);
  for (const std::int64_t s : kClockSteps) {
    if (static_cast<double>(s) >= raw) return static_cast<double>(s);
  }
  return std::max(1.0, NiceStep(raw / kDay)) * kDay;
}

std::vector<TimeTick> TimeTicks(std::int64_t origin, double from, double to, int count) {
  std::vector<TimeTick> ticks;
  if (!(to >= from)) return ticks;
  const double step = TimeStep(to - from, count);
  const int decimals = Decimals(step);
  const std::vector<double> at =
      step >= 1.0 ? WholeSecondTicks(origin, from, to, static_cast<std::int64_t>(step))
                  : FractionTicks(from, to, step);
  std::int64_t scale = 1;
  for (int d = 0; d < decimals; ++d)
    scale *= 10;
  std::string lastDate;
  for (const double t : at) {
    // The tick's time in units of its last decimal, rounded once, so that 0.3 reads ".300".
    const auto units = static_cast<std::int64_t>(std::llround(t * static_cast<double>(scale)));
    const std::int64_t whole = FloorDiv(units, scale);
    const CivilTime c = ToCivil(origin + whole);
    TimeTick tick;
    tick.at = t;
    tick.time = ClockText(c, step, units - whole * scale, decimals);
    const std::string date = DateText(c);
    if (date != lastDate) tick.date = date;
    lastDate = date;
    ticks.push_back(std::move(tick));
  }
  return ticks;
}

} // namespace pyx::k7
