/*
 * Averages spectra while samples stream in, with one buffer per channel and one fill level shared
 * by them all. Append fills the buffers and calls TransformBuffers whenever they are full, which
 * adds to the running sums; Density and Coherence only read those sums, so they can be asked at
 * any point. EndSegment has to be called between recording segments, or samples from both sides of
 * a gap would share one Welch segment.
 */
#include "tools/k7/spectra/welch_average.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace pyx::k7 {

// The transform is held by reference, so what plans.Of gives must outlive this object. window_ has
// to stay declared before scales_, which is computed from it.
WelchAverage::WelchAverage(FftPlans& plans, const WelchParameters& parameters, int channels,
                           std::vector<ChannelPair> pairs)
    : fft_(plans.Of(static_cast<std::size_t>(parameters.nperseg))), parameters_(parameters),
      channels_(channels), pairs_(std::move(pairs)), window_(HannWindow(parameters.nperseg)),
      scales_(DensityScales(parameters, window_)),
      input_(static_cast<std::size_t>(parameters.nperseg)) {
  const auto n = static_cast<std::size_t>(parameters.nperseg);
  const auto bins = static_cast<std::size_t>(parameters.bins());
  for (int c = 0; c < channels; ++c) {
    buffers_.emplace_back(n);
    spectra_.emplace_back(bins);
    power_.emplace_back(bins, 0.0);
  }
  for (std::size_t i = 0; i < pairs_.size(); ++i)
    cross_.emplace_back(bins, std::complex<double>());
}

// With nperseg 8 and noverlap 4, 10 scans fill the buffers with 8, transform them, keep 4 and take
// the last 2, leaving filled_ at 6. The overlap must be smaller than nperseg, or the loop would
// never take another scan.
void WelchAverage::Append(const double* samples, std::int64_t scans) {
  const std::int64_t n = parameters_.nperseg;
  const auto channels = static_cast<std::size_t>(channels_);
  std::int64_t s = 0;
  while (s < scans) {
    // As many scans as the buffers still take, deinterleaved.
    const std::int64_t take = std::min(n - filled_, scans - s);
    for (std::size_t c = 0; c < channels; ++c) {
      double* to = buffers_[c].data() + filled_;
      const double* from = samples + static_cast<std::size_t>(s) * channels + c;
      for (std::int64_t i = 0; i < take; ++i)
        to[i] = from[static_cast<std::size_t>(i) * channels];
    }
    filled_ += take;
    s += take;
    if (filled_ < n) break;
    TransformBuffers();
    // The overlap stays for the next Welch segment.
    const std::int64_t keep = parameters_.noverlap;
    // Source and target share samples where the overlap is longer than the step, hence memmove.
    for (std::vector<double>& b : buffers_)
      std::memmove(b.data(), b.data() + parameters_.step(), static_cast<std::size_t>(keep) * 8);
    filled_ = keep;
  }
}

std::int64_t WelchAverage::EndSegment() {
  const std::int64_t held = segmentCount_;
  // Resetting the fill level is enough to drop the samples; the sums and count_ run on over the
  // whole band.
  filled_ = 0;
  segmentCount_ = 0;
  return held;
}

void WelchAverage::TransformBuffers() {
  const auto n = static_cast<std::size_t>(parameters_.nperseg);
  const auto bins = static_cast<std::size_t>(parameters_.bins());
  for (std::size_t c = 0; c < buffers_.size(); ++c) {
    const std::vector<double>& b = buffers_[c];
    double sum = 0.0;
    for (const double x : b)
      sum += x;
    // The mean is subtracted in double precision, so that a large offset does not use up the
    // digits of the float input.
    const double mean = sum / static_cast<double>(n);
    for (std::size_t i = 0; i < n; ++i)
      input_[i] = static_cast<float>((b[i] - mean) * window_[i]);
    fft_.Transform(input_, spectra_[c]);
    std::vector<double>& power = power_[c];
    const std::complex<float>* x = spectra_[c].data();
    for (std::size_t k = 0; k < bins; ++k) {
      const double re = x[k].real();
      const double im = x[k].imag();
      power[k] += re * re + im * im;
    }
  }
  // Pairs come after all channels, since each needs both spectra of the same Welch segment.
  for (std::size_t p = 0; p < pairs_.size(); ++p) {
    const std::complex<float>* a = spectra_[static_cast<std::size_t>(pairs_[p].first)].data();
    const std::complex<float>* b = spectra_[static_cast<std::size_t>(pairs_[p].second)].data();
    std::vector<std::complex<double>>& cross = cross_[p];
    for (std::size_t k = 0; k < bins; ++k)
      cross[k] += std::conj(std::complex<double>(a[k])) * std::complex<double>(b[k]);
  }
  ++count_;
  ++segmentCount_;
}

std::vector<double> WelchAverage::Density(int channel) const {
  const std::vector<double>& power = power_[static_cast<std::size_t>(channel)];
  std::vector<double> d(power.size(), std::numeric_limits<double>::quiet_NaN());
  if (count_ == 0) return d;
  for (std::size_t k = 0; k < d.size(); ++k)
    d[k] = power[k] / static_cast<double>(count_) * scales_[k];
  return d;
}

std::vector<double> WelchAverage::Coherence(std::size_t pair) const {
  const std::vector<double>& a = power_[static_cast<std::size_t>(pairs_[pair].first)];
  const std::vector<double>& b = power_[static_cast<std::size_t>(pairs_[pair].second)];
  const std::vector<std::complex<double>>& ab = cross_[pair];
  std::vector<double> c(ab.size(), std::numeric_limits<double>::quiet_NaN());
  if (count_ == 0) return c;
  for (std::size_t k = 0; k < c.size(); ++k) {
    // The number of segments and the density scales would cancel in this ratio, so the raw sums
    // serve.
    if (a[k] > 0.0 && b[k] > 0.0) c[k] = std::norm(ab[k]) / (a[k] * b[k]);
  }
  return c;
}

} // namespace pyx::k7
