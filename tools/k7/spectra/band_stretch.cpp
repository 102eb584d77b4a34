#include "tools/k7/spectra/band_stretch.h"

#include <algorithm>

namespace pyx::k7 {

StretchCut StretchCutFor(const WelchParameters& welch) {
  if (welch.nperseg <= 0) return {};
  const std::int64_t segments = std::max<std::int64_t>(1, kStretchScans / welch.step());
  // The last Welch segment of a full stretch starts at (segments - 1) step and ends nperseg
  // later: segments x step + noverlap.
  return {segments * welch.step(), welch.nperseg - welch.step(), segments};
}

} // namespace pyx::k7
