#include "tools/k7/spectra/channel_health.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "bands/sample_conversion.h"

namespace pyx::k7 {

void HealthMoments::Merge(const HealthMoments& other, double offset) {
  if (other.n == 0) return;
  const double otherTime = other.meanTime + offset;
  if (n == 0) {
    *this = other;
    meanTime = otherTime;
    return;
  }
  const double na = static_cast<double>(n);
  const double nb = static_cast<double>(other.n);
  const double total = na + nb;
  const double dt = otherTime - meanTime;
  const double dx = other.meanValue - meanValue;
  const double weight = na * nb / total;
  timeSquares += other.timeSquares + dt * dt * weight;
  valueSquares += other.valueSquares + dx * dx * weight;
  products += other.products + dt * dx * weight;
  meanTime += dt * nb / total;
  meanValue += dx * nb / total;
  n += other.n;
}

void FlatRuns::Join(const FlatRuns& next) {
  if (next.samples == 0) return;
  if (samples == 0) {
    *this = next;
    return;
  }
  const bool continues = last == next.first;
  const std::int64_t across = continues ? trailing + next.leading : 0;
  longest = std::max({longest, next.longest, across});
  if (continues && leading == samples) leading += next.leading;
  trailing = continues && next.trailing == next.samples ? trailing + next.samples : next.trailing;
  last = next.last;
  samples += next.samples;
}

std::vector<StretchChannelHealth> MeasureHealth(const std::int32_t* words,
                                                const double* const* values, int channels,
                                                std::int64_t scans, double rate) {
  const auto count = static_cast<std::size_t>(channels);
  const auto n = static_cast<std::size_t>(scans);
  std::vector<StretchChannelHealth> out(count);
  if (n == 0) return out;
  // The times i / rate: their mean and their squares about it, (n^3 - n) / 12 / rate^2.
  const double samples = static_cast<double>(n);
  const double middle = (samples - 1.0) / 2.0;
  const double timeSquares = samples * (samples * samples - 1.0) / 12.0 / (rate * rate);
  for (std::size_t c = 0; c < count; ++c) {
    StretchChannelHealth& h = out[c];
    const double* x = values[c];
    FlatRuns& runs = h.runs;
    std::int64_t run = 0;
    std::int32_t last = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const std::int32_t v = SampleCount(static_cast<std::uint32_t>(words[i * count + c]));
      if (v >= kSaturationCount || v <= -kSaturationCount) ++h.saturated;
      run = i > 0 && v == last ? run + 1 : 1;
      if (run == static_cast<std::int64_t>(i) + 1) runs.leading = run;
      runs.longest = std::max(runs.longest, run);
      last = v;
    }
    runs.samples = scans;
    runs.first = SampleCount(static_cast<std::uint32_t>(words[c]));
    runs.last = last;
    runs.trailing = run;
    double sum = 0.0;
    for (std::size_t i = 0; i < n; ++i)
      sum += x[i];
    const double mean = sum / samples;
    double squares = 0.0;
    double products = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
      const double dx = x[i] - mean;
      squares += dx * dx;
      products += (static_cast<double>(i) - middle) * dx;
    }
    h.moments = {scans, middle / rate, mean, timeSquares, squares, products / rate};
  }
  return out;
}

BandHealth::BandHealth(int channels) : channels_(static_cast<std::size_t>(channels)) {}

void BandHealth::Add(std::size_t segment, double offset,
                     const std::vector<StretchChannelHealth>& stretch) {
  const bool opens = !open_ || segment != segment_;
  open_ = true;
  segment_ = segment;
  for (std::size_t c = 0; c < channels_.size() && c < stretch.size(); ++c) {
    Channel& ch = channels_[c];
    const StretchChannelHealth& s = stretch[c];
    if (opens) ch.runs = {};
    if (ch.segments.size() <= segment) ch.segments.resize(segment + 1);
    ch.saturated += s.saturated;
    ch.runs.Join(s.runs);
    ch.longestRun = std::max(ch.longestRun, ch.runs.longest);
    ch.segments[segment].Merge(s.moments, offset);
  }
}

std::vector<ChannelHealth> BandHealth::Figures(const std::vector<double>& starts) const {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  std::vector<ChannelHealth> figures;
  for (const Channel& ch : channels_) {
    HealthMoments all;
    for (std::size_t i = 0; i < ch.segments.size(); ++i)
      all.Merge(ch.segments[i], i < starts.size() ? starts[i] : 0.0);
    ChannelHealth h;
    h.samples = all.n;
    h.saturated = ch.saturated;
    h.longestFlatRun = ch.longestRun;
    const double n = static_cast<double>(all.n);
    h.mean = all.n > 0 ? all.meanValue : kNaN;
    h.rms = all.n > 0 ? std::sqrt(all.valueSquares / n + all.meanValue * all.meanValue) : kNaN;
    h.drift = all.n > 1 && all.timeSquares > 0.0 ? all.products / all.timeSquares * 3600.0 : kNaN;
    figures.push_back(h);
  }
  return figures;
}

} // namespace pyx::k7
