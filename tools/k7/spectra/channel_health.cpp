#include "tools/k7/spectra/channel_health.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "bands/sample_conversion.h"

namespace pyx::k7 {

void HealthMoments::Add(double time, double value) {
  ++n;
  const double dt = time - meanTime;
  const double dx = value - meanValue;
  const double share = 1.0 / static_cast<double>(n);
  meanTime += dt * share;
  meanValue += dx * share;
  timeSquares += dt * (time - meanTime);
  valueSquares += dx * (value - meanValue);
  products += dt * (value - meanValue);
}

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

BandHealth::BandHealth(int channels, double rate)
    : rate_(rate), channels_(static_cast<std::size_t>(channels)) {}

void BandHealth::Append(const std::int32_t* words, const double* values, std::int64_t scans) {
  const std::size_t count = channels_.size();
  for (std::int64_t s = 0; s < scans; ++s) {
    const double time = static_cast<double>(scans_ + s) / rate_;
    for (std::size_t c = 0; c < count; ++c) {
      Channel& ch = channels_[c];
      const std::size_t i = static_cast<std::size_t>(s) * count + c;
      const std::int32_t v = SampleCount(static_cast<std::uint32_t>(words[i]));
      if (v >= kSaturationCount || v <= -kSaturationCount) ++ch.saturated;
      ch.run = ch.segment.n > 0 && v == ch.last ? ch.run + 1 : 1;
      ch.last = v;
      ch.longestRun = std::max(ch.longestRun, ch.run);
      ch.segment.Add(time, values[i]);
    }
  }
  scans_ += scans;
}

void BandHealth::EndSegment() {
  for (Channel& ch : channels_) {
    ch.segments.push_back(ch.segment);
    ch.segment = {};
    ch.run = 0;
  }
  scans_ = 0;
}

std::vector<ChannelHealth> BandHealth::Figures(const std::vector<double>& starts) const {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  std::vector<ChannelHealth> figures;
  for (const Channel& ch : channels_) {
    HealthMoments all;
    std::size_t i = 0;
    for (const HealthMoments& m : ch.segments)
      all.Merge(m, i < starts.size() ? starts[i++] : 0.0);
    all.Merge(ch.segment, i < starts.size() ? starts[i] : 0.0);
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
