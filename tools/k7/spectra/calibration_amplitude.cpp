/*
 * Finds the two table points around a frequency by binary search, which needs the table's
 * frequencies in rising order, and interpolates between them.
 */
#include "tools/k7/spectra/calibration_amplitude.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace pyx::k7 {

double CalibrationAmplitude(const CoilCalibration& coil, double frequency) {
  const std::vector<CalibrationPoint>& points = coil.points;
  // Each comparison is negated so that a NaN frequency also ends here; the empty test comes first
  // because front() needs a point.
  if (points.empty() || !(frequency >= points.front().frequency) ||
      !(frequency <= points.back().frequency)) {
    return std::numeric_limits<double>::quiet_NaN();
  }
  const auto above =
      std::lower_bound(points.begin(), points.end(), frequency,
                       [](const CalibrationPoint& p, double f) { return p.frequency < f; });
  if (above->frequency == frequency) return above->amplitude;
  // A frequency equal to the first point has returned already, so a point before `above` exists.
  const CalibrationPoint& a = *(above - 1);
  const CalibrationPoint& b = *above;
  const double t = std::log(frequency / a.frequency) / std::log(b.frequency / a.frequency);
  return std::exp(std::log(a.amplitude) + t * std::log(b.amplitude / a.amplitude));
}

} // namespace pyx::k7
