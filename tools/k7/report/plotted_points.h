// The points a figure of a density or a coherence draws: kPlottedPoints, whatever the number of
// frequency bins, so that a page's size grows with its stations and bands and never with the
// samples. The bins above 0 Hz are grouped into kPlottedPoints intervals of equal width in log
// frequency between the first bin and the last; each interval gives one point at its middle: the
// mean of its usable bins (finite, and positive on a log axis), or where it holds none the value
// between the usable bins beside it, linear in log frequency (and in log value on a log axis); a
// point whose value is not usable in single precision (below its smallest normal number on a log
// axis) is left out.
#pragma once

#include <cstddef>
#include <vector>

namespace pyx::k7 {

inline constexpr std::size_t kPlottedPoints = 120;

// In single precision: a figure draws to a fraction of a pixel, and the pages keep the points of
// every band until they are written.
struct PlottedPoint {
  float frequency = 0.0F;
  float value = 0.0F;
};

std::vector<PlottedPoint> PlottedPoints(const std::vector<double>& frequencies,
                                        const std::vector<double>& values, bool positiveOnly);

} // namespace pyx::k7
