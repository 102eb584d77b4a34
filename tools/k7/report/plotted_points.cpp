#include "tools/k7/report/plotted_points.h"

#include <cmath>

namespace pyx::k7 {

std::vector<PlottedPoint> PlottedPoints(const std::vector<double>& frequencies,
                                        const std::vector<double>& values, bool positiveOnly) {
  std::vector<PlottedPoint> points;
  const std::size_t n = std::min(frequencies.size(), values.size());
  if (n < 2) return points;
  const double low = std::log(frequencies[1]);
  const double high = std::log(frequencies[n - 1]);
  const double width = high > low ? (high - low) / static_cast<double>(kPlottedPoints) : 1.0;
  std::size_t at = 0;
  double sumF = 0.0;
  double sumV = 0.0;
  std::size_t count = 0;
  const auto flush = [&] {
    if (count > 0) {
      points.push_back({sumF / static_cast<double>(count), sumV / static_cast<double>(count)});
    }
    sumF = sumV = 0.0;
    count = 0;
  };
  for (std::size_t i = 1; i < n; ++i) {
    const double f = frequencies[i];
    const double v = values[i];
    auto interval = static_cast<std::size_t>(std::floor((std::log(f) - low) / width));
    if (interval >= kPlottedPoints) interval = kPlottedPoints - 1;
    if (interval != at) {
      flush();
      at = interval;
    }
    if (!std::isfinite(v) || (positiveOnly && v <= 0.0)) continue;
    sumF += f;
    sumV += v;
    ++count;
  }
  flush();
  return points;
}

} // namespace pyx::k7
