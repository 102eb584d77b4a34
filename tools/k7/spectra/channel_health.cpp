/*
 * Turns a channel's samples into mergeable partial results and those into the band's figures.
 * MeasureHealth works on one stretch and keeps nothing between calls: one pass over the raw counts
 * for saturation and flat runs, two over the values for moments. BandHealth::Add folds each result
 * into the state of its segment, and Figures merges the segments once their start times are known.
 * Flat runs depend on the stretches arriving in order, since joining compares the counts on either
 * side of each boundary.
 */
#include "tools/k7/spectra/channel_health.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "bands/sample_conversion.h"
#include "tools/k7/spectra/running_sums.h"

namespace pyx::k7 {

// The spread between the two means is added to the sums as a squared difference times na * nb /
// total. Merging one sample of value 2 with one of value 4 gives a weight of 0.5 and adds 2 to
// valueSquares, the sum of squares about the new mean, 3.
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

// A run crossing the boundary is this side's trailing run plus the next side's leading one.
// Joining 5 5 with 5 7 gives a run of 3 across, leading 3 and trailing 1.
void FlatRuns::Join(const FlatRuns& next) {
  if (next.samples == 0) return;
  if (samples == 0) {
    *this = next;
    return;
  }
  const bool continues = last == next.first;
  const std::int64_t across = continues ? trailing + next.leading : 0;
  longest = std::max({longest, next.longest, across});
  // Only when a side is one single run does its outer run grow through the boundary; `samples`
  // must therefore still hold the old count here.
  if (continues && leading == samples) leading += next.leading;
  trailing = continues && next.trailing == next.samples ? trailing + next.samples : next.trailing;
  last = next.last;
  samples += next.samples;
}

namespace {

// The sums of (x - mean)^2 and of (i - middle)(x - mean), likewise in four running sums each.
void DeviationSums(const double* x, std::size_t n, double mean, double middle, double& squares,
                   double& products) {
  double q0 = 0.0;
  double q1 = 0.0;
  double q2 = 0.0;
  double q3 = 0.0;
  double p0 = 0.0;
  double p1 = 0.0;
  double p2 = 0.0;
  double p3 = 0.0;
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const double t = static_cast<double>(i) - middle;
    const double d0 = x[i] - mean;
    const double d1 = x[i + 1] - mean;
    const double d2 = x[i + 2] - mean;
    const double d3 = x[i + 3] - mean;
    q0 += d0 * d0;
    q1 += d1 * d1;
    q2 += d2 * d2;
    q3 += d3 * d3;
    p0 += t * d0;
    p1 += (t + 1.0) * d1;
    p2 += (t + 2.0) * d2;
    p3 += (t + 3.0) * d3;
  }
  // Up to three samples left over go to the first pair of sums: with n = 6, those at 4 and 5.
  for (; i < n; ++i) {
    const double d = x[i] - mean;
    q0 += d * d;
    p0 += (static_cast<double>(i) - middle) * d;
  }
  squares = (q0 + q1) + (q2 + q3);
  products = (p0 + p1) + (p2 + p3);
}

// The saturated samples and the flat runs of one channel's counts (every `stride`th word).
void CountRuns(const std::int32_t* words, std::size_t stride, std::size_t n,
               StretchChannelHealth& h) {
  FlatRuns& runs = h.runs;
  std::int64_t saturated = 0;
  // The first word is read unconditionally, so n must be at least 1; MeasureHealth returns earlier
  // for an empty stretch.
  std::int32_t last = SampleCount(static_cast<std::uint32_t>(words[0]));
  runs.first = last;
  std::int64_t run = 1;
  std::int64_t longest = 0;
  std::int64_t leading = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const std::int32_t v = SampleCount(static_cast<std::uint32_t>(words[i * stride]));
    saturated += (v >= kSaturationCount) | (v <= -kSaturationCount);
    if (i == 0) continue;
    if (v == last) {
      ++run;
      continue;
    }
    // Zero means that no run has ended yet, since a finished run has at least one sample.
    if (leading == 0) leading = run;
    longest = std::max(longest, run);
    run = 1;
    last = v;
  }
  h.saturated = saturated;
  runs.samples = static_cast<std::int64_t>(n);
  runs.last = last;
  runs.trailing = run;
  // If the count never changed, leading and trailing both equal n, which is how FlatRuns::Join
  // recognises a stretch that is one run.
  runs.leading = leading == 0 ? run : leading;
  runs.longest = std::max(longest, run);
}

} // namespace

std::vector<StretchChannelHealth> MeasureHealth(const std::int32_t* words,
                                                const double* const* values, int channels,
                                                std::int64_t scans, double rate) {
  const auto count = static_cast<std::size_t>(channels);
  const auto n = static_cast<std::size_t>(scans);
  std::vector<StretchChannelHealth> out(count);
  // The results stay at zero samples, which Merge and Join pass over.
  if (n == 0) return out;
  // The times i / rate: their mean and their squares about it, (n^3 - n) / 12 / rate^2.
  const double samples = static_cast<double>(n);
  // Times are counted in sample indices about their middle: for n = 4 the middle is 1.5 and the
  // squares sum to 4 x 15 / 12 = 5, before the rate is applied.
  const double middle = (samples - 1.0) / 2.0;
  const double timeSquares = samples * (samples * samples - 1.0) / 12.0 / (rate * rate);
  for (std::size_t c = 0; c < count; ++c) {
    StretchChannelHealth& h = out[c];
    CountRuns(words + c, count, n, h);
    const double mean = SumOf(values[c], n) / samples;
    double squares = 0.0;
    double products = 0.0;
    DeviationSums(values[c], n, mean, middle, squares, products);
    // The products carry one factor of time, so they are divided by the rate once, where
    // timeSquares was divided twice.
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
    // Clearing the runs keeps a flat run from continuing across the break between segments;
    // longestRun keeps the longest from earlier ones.
    if (opens) ch.runs = {};
    // Segment numbers that were skipped get empty moments, which add nothing in Figures.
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
    // Merging into a fresh total leaves the stored segments as they are, so Figures can be called
    // again, with other starts too.
    HealthMoments all;
    for (std::size_t i = 0; i < ch.segments.size(); ++i)
      all.Merge(ch.segments[i], i < starts.size() ? starts[i] : 0.0);
    ChannelHealth h;
    h.samples = all.n;
    h.saturated = ch.saturated;
    h.longestFlatRun = ch.longestRun;
    const double n = static_cast<double>(all.n);
    h.mean = all.n > 0 ? all.meanValue : kNaN;
    // The mean square is the variance plus the squared mean: for values 2 and 4, 2 / 2 + 9 = 10,
    // as (4 + 16) / 2 gives.
    h.rms = all.n > 0 ? std::sqrt(all.valueSquares / n + all.meanValue * all.meanValue) : kNaN;
    // The slope is per second, hence the 3600; the test on timeSquares prevents a division by
    // zero.
    h.drift = all.n > 1 && all.timeSquares > 0.0 ? all.products / all.timeSquares * 3600.0 : kNaN;
    figures.push_back(h);
  }
  return figures;
}

} // namespace pyx::k7
