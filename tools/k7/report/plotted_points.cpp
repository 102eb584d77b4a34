/*
 * Reduces a spectrum to at most kPlottedPoints points evenly spaced in log frequency.
 * PlottedPoints gathers the usable bins into intervals in one pass, then gives each interval its
 * mean, or asks Between where it is empty. Bin 0 is skipped throughout, and the frequencies must
 * ascend.
 */
#include "tools/k7/report/plotted_points.h"

#include <cmath>

namespace pyx::k7 {
namespace {

bool Usable(double v, bool positiveOnly) {
  return std::isfinite(v) && (!positiveOnly || v > 0.0);
}

// The value at `f` between the usable bins nearest it on either side, linear in log frequency
// (and in log value on a log axis); NaN where either side has none.
double Between(const std::vector<double>& frequencies, const std::vector<double>& values,
               std::size_t n, double f, bool positiveOnly) {
  // Starts from the first bin at or above `f` and moves outward past unusable bins; `below`
  // reaching 0 means none was found, as bin 0 is not used.
  std::size_t above = 1;
  while (above < n && frequencies[above] < f)
    ++above;
  std::size_t below = above - 1;
  while (below >= 1 && !Usable(values[below], positiveOnly))
    --below;
  while (above < n && !Usable(values[above], positiveOnly))
    ++above;
  if (below < 1 || above >= n) return std::nan("");
  // The share of the way from the lower bin to the upper: 20 Hz between 10 and 40 Hz gives 0.5, so
  // values 1 and 100 give 10 on a log axis and 50.5 on a linear one.
  const double at = (std::log(f) - std::log(frequencies[below])) /
                    (std::log(frequencies[above]) - std::log(frequencies[below]));
  if (positiveOnly) {
    return std::exp(std::log(values[below]) +
                    at * (std::log(values[above]) - std::log(values[below])));
  }
  return values[below] + at * (values[above] - values[below]);
}

} // namespace

std::vector<PlottedPoint> PlottedPoints(const std::vector<double>& frequencies,
                                        const std::vector<double>& values, bool positiveOnly) {
  std::vector<PlottedPoint> points;
  const std::size_t n = std::min(frequencies.size(), values.size());
  // Two bins above bin 0 are needed, or the intervals would have no width.
  if (n < 3) return points;
  const double low = std::log(frequencies[1]);
  const double high = std::log(frequencies[n - 1]);
  const double width = (high - low) / static_cast<double>(kPlottedPoints);
  std::vector<double> sums(kPlottedPoints, 0.0);
  std::vector<std::size_t> counts(kPlottedPoints, 0);
  for (std::size_t i = 1; i < n; ++i) {
    if (!Usable(values[i], positiveOnly)) continue;
    auto interval = static_cast<std::size_t>(std::floor((std::log(frequencies[i]) - low) / width));
    // The last bin lies on the upper edge, one past the last interval, and is counted in that
    // interval.
    if (interval >= kPlottedPoints) interval = kPlottedPoints - 1;
    sums[interval] += values[i];
    ++counts[interval];
  }
  for (std::size_t j = 0; j < kPlottedPoints; ++j) {
    const double f = std::exp(low + (static_cast<double>(j) + 0.5) * width);
    const double v = counts[j] > 0 ? sums[j] / static_cast<double>(counts[j])
                                   : Between(frequencies, values, n, f, positiveOnly);
    const PlottedPoint p{static_cast<float>(f), static_cast<float>(v)};
    // Tested again after narrowing: 1e-50 is a positive double but 0 as a float, which a log axis
    // cannot show.
    if (Usable(v, positiveOnly) && Usable(p.value, positiveOnly) && std::isnormal(p.frequency) &&
        (!positiveOnly || std::isnormal(p.value)))
      points.push_back(p);
  }
  points.shrink_to_fit(); // kept for the pages, as many as drawn
  return points;
}

} // namespace pyx::k7
