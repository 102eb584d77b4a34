// Welch averages over the segments of a band, as sums over runs of Welch segments: per channel
// the sum of |X|^2 and per pair asked for the sum of conj(X_a) X_b, in double precision, with
// their count. Each Welch segment of each channel has its mean removed, is windowed and
// transformed (FftPlans, single precision). Sums of consecutive stretches of a band are added in
// the band's order (WelchSums::Add), so that the figures are the same bits whichever threads made
// which sums.
#pragma once

#include <complex>
#include <cstdint>
#include <utility>
#include <vector>

#include "tools/k7/spectra/fft_plans.h"
#include "tools/k7/spectra/welch_parameters.h"

namespace pyx::k7 {

// Two channels by index: the cross spectrum conj(X_first) X_second.
using ChannelPair = std::pair<int, int>;

struct WelchSums {
  std::vector<std::vector<double>> power;               // per channel, sum of |X|^2
  std::vector<std::vector<std::complex<double>>> cross; // per pair, sum of conj(Xa) Xb
  std::int64_t count = 0;                               // Welch segments summed

  WelchSums() = default;
  WelchSums(std::size_t channels, std::size_t pairs, std::size_t bins);
  // The sums of the Welch segments that follow these.
  void Add(const WelchSums& next);
};

// How every Welch segment of a band is transformed and its sums turned into figures.
class WelchSetup {
public:
  WelchSetup(FftPlans& plans, const WelchParameters& parameters, int channels,
             std::vector<ChannelPair> pairs);

  const WelchParameters& parameters() const { return parameters_; }
  const std::vector<double>& window() const { return window_; }
  std::size_t pairs() const { return pairs_.size(); }
  // Empty sums of this band's shape.
  WelchSums NoSums() const;

  // Adds to `sums` the `segments` Welch segments that start at samples 0, step, 2 step, ... of
  // every channel's values (`channels[c]`, one array per channel, as many as the band has).
  void Sum(const double* const* channels, std::int64_t segments, WelchSums& sums) const;

  // The one-sided density of channel c per bin (its units squared per Hz); NaN where no Welch
  // segment was summed.
  std::vector<double> Density(const WelchSums& sums, int channel) const;
  // The magnitude-squared coherence of pair i per bin: |Pab|^2 / (Paa Pbb); NaN where no Welch
  // segment was summed or a channel holds no power in the bin.
  std::vector<double> Coherence(const WelchSums& sums, std::size_t pair) const;

private:
  const RealFft& fft_;
  WelchParameters parameters_;
  int channels_;
  std::vector<ChannelPair> pairs_;
  std::vector<double> window_;
  std::vector<double> scales_;
};

} // namespace pyx::k7
