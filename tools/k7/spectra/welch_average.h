// Welch averages over the segments of a band, fed as the band's records deliver their samples:
// per channel a buffer of one Welch segment, transformed whenever it is full and then moved on by
// one step (nperseg - noverlap), so that a band of any length costs the memory of one Welch
// segment per channel. Each full Welch segment of each channel has its mean removed, is windowed
// and transformed (FftPlans, single precision); |X|^2 of every channel and conj(X_a) X_b of every
// pair asked for are summed in double precision. A recording segment's end drops what its buffer
// holds: Welch segments never span two recording segments, and one shorter than a Welch segment
// adds nothing.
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

class WelchAverage {
public:
  WelchAverage(FftPlans& plans, const WelchParameters& parameters, int channels,
               std::vector<ChannelPair> pairs);

  // `scans` scans of interleaved samples (channel index fastest), in the current segment.
  void Append(const double* samples, std::int64_t scans);
  // The current recording segment ends; the next Append starts another. Answers the Welch
  // segments the segment held.
  std::int64_t EndSegment();

  const WelchParameters& parameters() const { return parameters_; }
  const std::vector<double>& window() const { return window_; }
  std::int64_t welchSegments() const { return count_; }
  // The one-sided density of channel c per bin (its units squared per Hz); NaN where no Welch
  // segment was averaged.
  std::vector<double> Density(int channel) const;
  // The magnitude-squared coherence of pair i per bin: |Pab|^2 / (Paa Pbb); NaN where no Welch
  // segment was averaged or a channel holds no power in the bin.
  std::vector<double> Coherence(std::size_t pair) const;

private:
  void TransformBuffers();

  const RealFft& fft_;
  WelchParameters parameters_;
  int channels_;
  std::vector<ChannelPair> pairs_;
  std::vector<double> window_;
  std::vector<double> scales_;
  std::vector<std::vector<double>> buffers_; // per channel, nperseg samples
  std::int64_t filled_ = 0;                  // samples in each buffer
  std::int64_t segmentCount_ = 0;            // Welch segments of the current recording segment
  FftArray<float> input_;
  std::vector<FftArray<std::complex<float>>> spectra_;   // per channel, of the last segment
  std::vector<std::vector<double>> power_;               // per channel, sum of |X|^2
  std::vector<std::vector<std::complex<double>>> cross_; // per pair, sum of conj(Xa) Xb
  std::int64_t count_ = 0;                               // Welch segments summed
};

} // namespace pyx::k7
