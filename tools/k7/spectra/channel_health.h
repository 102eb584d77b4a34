// The health of one channel of a band, gathered as its records deliver it, segment by segment:
//
//   saturated         samples whose raw 24-bit count lies within 1 % of full scale:
//                     |count| >= 0.99 x (2^23 - 1), that is 8,304,721 or more
//   longest_flat_run  the most consecutive samples of one segment with the same count
//   mean, rms         of the values (the rms of the values themselves, the mean not removed)
//   drift             the least-squares slope of the values against the samples' times (each
//                     segment's start + i / rate), in the values' unit per hour
//
// Each segment keeps its counts and its sums about its own means (Welford's updates, in time from
// its own start), and segments are merged with their starts (Chan's formulas), so that neither
// long bands nor late times cost precision.
#pragma once

#include <cstdint>
#include <vector>

namespace pyx::k7 {

inline constexpr std::int32_t kSaturationCount = 8304721; // ceil(0.99 x (2^23 - 1))

// The sums of one segment, or of segments merged.
struct HealthMoments {
  std::int64_t n = 0;
  double meanTime = 0.0; // s
  double meanValue = 0.0;
  double timeSquares = 0.0;  // sum of (t - mean t)^2
  double valueSquares = 0.0; // sum of (x - mean x)^2
  double products = 0.0;     // sum of (t - mean t)(x - mean x)

  void Add(double time, double value);
  // `other`, its times moved by `offset` seconds, merged into these.
  void Merge(const HealthMoments& other, double offset);
};

struct ChannelHealth {
  std::int64_t samples = 0;
  std::int64_t saturated = 0;
  std::int64_t longestFlatRun = 0;
  double mean = 0.0;  // NaN without samples
  double rms = 0.0;   // NaN without samples
  double drift = 0.0; // per hour; NaN with fewer than two samples
};

// The health of every channel of a band, fed record by record.
class BandHealth {
public:
  BandHealth(int channels, double rate);
  // A record of the current segment: `scans` scans of the band file's words and of the values,
  // interleaved (channel index fastest).
  void Append(const std::int32_t* words, const double* values, std::int64_t scans);
  // The current segment ends; the next Append starts another.
  void EndSegment();
  // The figures, the segments placed at `starts` (seconds after any one time, one per segment
  // ended or still open, in order).
  std::vector<ChannelHealth> Figures(const std::vector<double>& starts) const;

private:
  struct Channel {
    std::int64_t saturated = 0;
    std::int64_t longestRun = 0;
    std::int64_t run = 0;
    std::int32_t last = 0;
    HealthMoments segment;
    std::vector<HealthMoments> segments;
  };
  double rate_;
  std::int64_t scans_ = 0; // of the current segment
  std::vector<Channel> channels_;
};

} // namespace pyx::k7
