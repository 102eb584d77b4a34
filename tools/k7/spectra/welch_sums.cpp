/*
 * Sums the spectra of stretches of a band and turns the sums into densities and coherences. A
 * WelchSetup holds what is the same for every stretch and is not changed after construction; the
 * sums live in WelchSums objects that the caller owns. The path is NoSums for an empty set, Sum
 * for each stretch, Add to join the sets, then Density or Coherence on the total.
 */
#include "tools/k7/spectra/welch_sums.h"

#include <cmath>
#include <limits>

#include "tools/k7/spectra/running_sums.h"

namespace pyx::k7 {

WelchSums::WelchSums(std::size_t channels, std::size_t pairs, std::size_t bins)
    : power(channels, std::vector<double>(bins, 0.0)),
      cross(pairs, std::vector<std::complex<double>>(bins)) {}

// Both sides should come from the same setup: channels, pairs or bins that only one side has are
// passed over, while the count is added in full.
void WelchSums::Add(const WelchSums& next) {
  for (std::size_t c = 0; c < power.size() && c < next.power.size(); ++c) {
    std::vector<double>& to = power[c];
    const std::vector<double>& from = next.power[c];
    for (std::size_t k = 0; k < to.size() && k < from.size(); ++k)
      to[k] += from[k];
  }
  for (std::size_t p = 0; p < cross.size() && p < next.cross.size(); ++p) {
    std::vector<std::complex<double>>& to = cross[p];
    const std::vector<std::complex<double>>& from = next.cross[p];
    for (std::size_t k = 0; k < to.size() && k < from.size(); ++k)
      to[k] += from[k];
  }
  count += next.count;
}

// scales_ is computed from window_, so their order of declaration matters. The transform is only
// referred to and must outlive the setup.
WelchSetup::WelchSetup(FftPlans& plans, const WelchParameters& parameters, int channels,
                       std::vector<ChannelPair> pairs)
    : fft_(plans.Of(static_cast<std::size_t>(parameters.nperseg))), parameters_(parameters),
      channels_(channels), pairs_(std::move(pairs)), window_(HannWindow(parameters.nperseg)),
      scales_(DensityScales(parameters, window_)) {}

WelchSums WelchSetup::NoSums() const {
  return {static_cast<std::size_t>(channels_), pairs_.size(),
          static_cast<std::size_t>(parameters_.bins())};
}

// Every channel must hold (segments - 1) x step + nperseg samples: 3 segments of 256 with a step
// of 128 read 512. `sums` needs the shape NoSums gives, as nothing is checked here. With 0
// segments it stays as it was.
void WelchSetup::Sum(const double* const* channels, std::int64_t segments, WelchSums& sums) const {
  const auto n = static_cast<std::size_t>(parameters_.nperseg);
  const auto bins = static_cast<std::size_t>(parameters_.bins());
  const auto count = static_cast<std::size_t>(channels_);
  const auto step = static_cast<std::size_t>(parameters_.step());
  // The work arrays belong to the call, so that calls on one setup share no buffer of this class;
  // each needs its own `sums`.
  FftArray<float> input(n);
  std::vector<FftArray<std::complex<float>>> spectra;
  for (std::size_t c = 0; c < count; ++c)
    spectra.emplace_back(bins);
  const double* window = window_.data();
  for (std::int64_t s = 0; s < segments; ++s) {
    for (std::size_t c = 0; c < count; ++c) {
      const double* x = channels[c] + static_cast<std::size_t>(s) * step;
      // SumOf adds in a different order than a plain loop, so changing it can change the last bits
      // of every figure.
      const double mean = SumOf(x, n) / static_cast<double>(n);
      float* in = input.data();
      for (std::size_t i = 0; i < n; ++i)
        in[i] = static_cast<float>((x[i] - mean) * window[i]);
      fft_.Transform(input, spectra[c]);
      double* power = sums.power[c].data();
      const std::complex<float>* z = spectra[c].data();
      for (std::size_t k = 0; k < bins; ++k) {
        const double re = z[k].real();
        const double im = z[k].imag();
        power[k] += re * re + im * im;
      }
    }
    for (std::size_t p = 0; p < pairs_.size(); ++p) {
      const std::complex<float>* a = spectra[static_cast<std::size_t>(pairs_[p].first)].data();
      const std::complex<float>* b = spectra[static_cast<std::size_t>(pairs_[p].second)].data();
      std::complex<double>* cross = sums.cross[p].data();
      for (std::size_t k = 0; k < bins; ++k) {
        // conj(a) b, in double precision.
        const double ar = a[k].real();
        const double ai = a[k].imag();
        const double br = b[k].real();
        const double bi = b[k].imag();
        // For a = 1 + 2i and b = 3 + 4i this adds 3 + 8 = 11 and 4 - 6 = -2, that is 11 - 2i.
        cross[k] += std::complex<double>(ar * br + ai * bi, ar * bi - ai * br);
      }
    }
    ++sums.count;
  }
}

std::vector<double> WelchSetup::Density(const WelchSums& sums, int channel) const {
  const std::vector<double>& power = sums.power[static_cast<std::size_t>(channel)];
  std::vector<double> d(power.size(), std::numeric_limits<double>::quiet_NaN());
  // NaN keeps a band without any full segment apart from one whose density is really 0.
  if (sums.count == 0) return d;
  for (std::size_t k = 0; k < d.size(); ++k)
    d[k] = power[k] / static_cast<double>(sums.count) * scales_[k];
  return d;
}

std::vector<double> WelchSetup::Coherence(const WelchSums& sums, std::size_t pair) const {
  const std::vector<double>& a = sums.power[static_cast<std::size_t>(pairs_[pair].first)];
  const std::vector<double>& b = sums.power[static_cast<std::size_t>(pairs_[pair].second)];
  const std::vector<std::complex<double>>& ab = sums.cross[pair];
  std::vector<double> c(ab.size(), std::numeric_limits<double>::quiet_NaN());
  if (sums.count == 0) return c;
  for (std::size_t k = 0; k < c.size(); ++k) {
    // A single Welch segment gives 1 up to rounding wherever both channels have power, whatever
    // the signals; only averaging over several makes the figure tell anything.
    if (a[k] > 0.0 && b[k] > 0.0) c[k] = std::norm(ab[k]) / (a[k] * b[k]);
  }
  return c;
}

} // namespace pyx::k7
