// The health of one channel of a band, gathered stretch by stretch (band_stretch.h) and joined in
// the band's order:
//
//   saturated         samples whose raw 24-bit count lies within 1 % of full scale:
//                     |count| >= 0.99 x (2^23 - 1), that is 8,304,721 or more
//   longest_flat_run  the most consecutive samples of one segment with the same count
//   mean, rms         of the values (the rms of the values themselves, the mean not removed)
//   drift             the least-squares slope of the values against the samples' times (each
//                     segment's start + i / rate), in the values' unit per hour
//
// Each stretch's sums are taken about its own means (two passes over its values, times from its
// own start), stretches are merged into their segment with their offsets and segments into the
// band with their starts (Chan's formulas), so that neither long bands nor late times cost
// precision.
#pragma once

#include <cstdint>
#include <vector>

namespace pyx::k7 {

inline constexpr std::int32_t kSaturationCount = 8304721; // ceil(0.99 x (2^23 - 1))

// The sums of one stretch, or of stretches and segments merged.
struct HealthMoments {
  std::int64_t n = 0;
  double meanTime = 0.0; // s
  double meanValue = 0.0;
  double timeSquares = 0.0;  // sum of (t - mean t)^2
  double valueSquares = 0.0; // sum of (x - mean x)^2
  double products = 0.0;     // sum of (t - mean t)(x - mean x)

  // `other`, its times moved by `offset` seconds, merged into these.
  void Merge(const HealthMoments& other, double offset);
};

// The runs of equal counts over consecutive samples, joined with the samples that follow.
struct FlatRuns {
  std::int64_t samples = 0;
  std::int32_t first = 0;    // the first sample's count
  std::int32_t last = 0;     // the last sample's count
  std::int64_t leading = 0;  // the run the first sample opens
  std::int64_t trailing = 0; // the run the last sample closes
  std::int64_t longest = 0;

  // The samples of `next` follow these, with no break between.
  void Join(const FlatRuns& next);
};

struct StretchChannelHealth {
  std::int64_t saturated = 0;
  FlatRuns runs;
  HealthMoments moments; // times from the stretch's first sample
};

// The health of `scans` scans of `channels` channels: the band file's words, interleaved
// (channel index fastest), and each channel's values (`values[c]`, one array per channel);
// `rate` in samples per second.
std::vector<StretchChannelHealth> MeasureHealth(const std::int32_t* words,
                                                const double* const* values, int channels,
                                                std::int64_t scans, double rate);

struct ChannelHealth {
  std::int64_t samples = 0;
  std::int64_t saturated = 0;
  std::int64_t longestFlatRun = 0;
  double mean = 0.0;  // NaN without samples
  double rms = 0.0;   // NaN without samples
  double drift = 0.0; // per hour; NaN with fewer than two samples
};

// The health of every channel of a band, its stretches added in order.
class BandHealth {
public:
  explicit BandHealth(int channels);
  // The band's next stretch: of its recording segment `segment` (0 the first; a new number opens
  // the next segment), starting `offset` seconds after that segment's start.
  void Add(std::size_t segment, double offset, const std::vector<StretchChannelHealth>& stretch);
  // The figures, the segments placed at `starts` (seconds after any one time, one per segment,
  // in order).
  std::vector<ChannelHealth> Figures(const std::vector<double>& starts) const;

private:
  struct Channel {
    std::int64_t saturated = 0;
    std::int64_t longestRun = 0;
    FlatRuns runs;                       // of the open segment
    std::vector<HealthMoments> segments; // by segment number
  };
  std::size_t segment_ = 0; // the open one
  bool open_ = false;
  std::vector<Channel> channels_;
};

} // namespace pyx::k7
