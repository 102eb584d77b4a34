/*
 * Sets the density at each mains frequency against its surroundings: the frequency goes to its
 * nearest bin, and the peak there is divided by the median of the bins further out. A frequency
 * whose neighbourhood does not fit gets no entry, so entries are to be matched by frequency, not
 * position.
 */
#include "tools/k7/spectra/mains_level.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace pyx::k7 {

std::vector<MainsLevel> MainsLevels(const std::vector<double>& density, const WelchParameters& p) {
  std::vector<MainsLevel> levels;
  if (p.nperseg <= 0 || density.empty()) return levels;
  const double resolution = p.resolution();
  const auto last = static_cast<std::int64_t>(density.size()) - 1;
  std::vector<double> frequencies;
  for (const double mains : {50.0, 60.0}) {
    for (int k = 1; k <= kMainsHarmonics; ++k)
      frequencies.push_back(mains * k);
  }
  std::sort(frequencies.begin(), frequencies.end());
  // Five harmonics of each share no value; a sixth would bring 300 Hz twice.
  frequencies.erase(std::unique(frequencies.begin(), frequencies.end()), frequencies.end());
  for (const double f : frequencies) {
    // With 1 Hz bins, 50 Hz gives bin 50: the peak comes from bins 49 to 51, the median from 38 to
    // 47 and 53 to 62.
    const auto bin = static_cast<std::int64_t>(std::llround(f / resolution));
    // The neighbourhood stays off bin 0 (the mean removed) and within the band.
    if (bin - kMainsNeighbourhoodTo < 1 || bin + kMainsNeighbourhoodTo > last) continue;
    double peak = -1.0;
    bool unknown = false;
    for (std::int64_t b = bin - kMainsPeakBins; b <= bin + kMainsPeakBins; ++b) {
      const double d = density[static_cast<std::size_t>(b)];
      unknown = unknown || std::isnan(d);
      peak = std::max(peak, d);
    }
    std::vector<double> around;
    for (int away = kMainsNeighbourhoodFrom; away <= kMainsNeighbourhoodTo; ++away) {
      around.push_back(density[static_cast<std::size_t>(bin - away)]);
      around.push_back(density[static_cast<std::size_t>(bin + away)]);
    }
    for (const double d : around)
      unknown = unknown || std::isnan(d);
    double level = std::numeric_limits<double>::quiet_NaN();
    // NaN has no place in an ordering, so std::sort must not see one.
    if (!unknown) {
      std::sort(around.begin(), around.end());
      const double median = (around[around.size() / 2 - 1] + around[around.size() / 2]) / 2.0;
      if (median > 0.0) {
        level = peak / median;
      } else if (peak > 0.0) {
        level = std::numeric_limits<double>::infinity();
      }
    }
    levels.push_back({f, level});
  }
  return levels;
}

} // namespace pyx::k7
