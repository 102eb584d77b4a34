/*
 * Derives everything the Welch averages need from a segment length and a sampling rate: the length
 * itself, the number of segments, the window, the scales and the bin frequencies. All are plain
 * functions without state.
 */
#include "tools/k7/spectra/welch_parameters.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace pyx::k7 {

namespace {

// Gives 512 for 1000, and 1 for anything below 2. Comparing with n / 2 keeps p from overflowing.
std::int64_t PowerOfTwoNotAbove(std::int64_t n) {
  std::int64_t p = 1;
  while (p <= n / 2)
    p *= 2;
  return p;
}

} // namespace

const char* const kWelchLengthRule =
    "the largest power of two not above min(L / 8, 65536), at least 256 but not above L, L the "
    "samples of the band's longest segment";

// 100000 samples give 12500, hence 8192; 1000 give 125, raised to 256; 200 are raised to 256, cut
// back to 200 and give 128.
std::int64_t WelchSegmentLength(std::int64_t longest) {
  if (longest < kShortestSpectrumSegment) return 0;
  const std::int64_t wanted = std::clamp(longest / 8, kWelchLengthFloor, kWelchLengthCap);
  return PowerOfTwoNotAbove(std::min(wanted, longest));
}

WelchParameters WelchFor(std::int64_t nperseg, double rate) {
  return {nperseg, nperseg / 2, rate};
}

std::int64_t WelchSegmentsIn(std::int64_t scans, const WelchParameters& p) {
  // An nperseg of 0 would also make the step 0, and the division below needs one above 0.
  if (p.nperseg <= 0 || scans < p.nperseg) return 0;
  return (scans - p.nperseg) / p.step() + 1;
}

// Dividing by n, not n - 1, makes the window periodic: n = 4 gives 0, 0.5, 1, 0.5.
std::vector<double> HannWindow(std::int64_t n) {
  std::vector<double> w(static_cast<std::size_t>(n));
  for (std::int64_t i = 0; i < n; ++i) {
    w[static_cast<std::size_t>(i)] =
        0.5 -
        0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(n));
  }
  return w;
}

double EquivalentNoiseBins(const std::vector<double>& window) {
  double sum = 0.0;
  double squares = 0.0;
  for (const double w : window) {
    sum += w;
    squares += w * w;
  }
  return sum > 0.0 ? static_cast<double>(window.size()) * squares / (sum * sum) : 0.0;
}

std::vector<double> DensityScales(const WelchParameters& p, const std::vector<double>& window) {
  double squares = 0.0;
  for (const double w : window)
    squares += w * w;
  const double scale = 1.0 / (p.rate * squares);
  std::vector<double> scales(static_cast<std::size_t>(p.bins()), 2.0 * scale);
  scales.front() = scale;
  // Doubling stands for the negative frequencies, which bin 0 and the Nyquist bin lack. An odd
  // nperseg has no Nyquist bin, so its last bin stays doubled.
  if (p.nperseg % 2 == 0) scales.back() = scale;
  return scales;
}

std::vector<double> BinFrequencies(const WelchParameters& p) {
  // As numpy's rfftfreq(nperseg, 1 / rate) computes them, so that they are scipy's to the bit.
  const double step = 1.0 / (static_cast<double>(p.nperseg) * (1.0 / p.rate));
  std::vector<double> f(static_cast<std::size_t>(p.bins()));
  for (std::size_t k = 0; k < f.size(); ++k)
    f[k] = static_cast<double>(k) * step;
  return f;
}

} // namespace pyx::k7
