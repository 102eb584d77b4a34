// The pieces of k7's spectra that are best seen alone: the rule of the Welch length, the Welch
// segments a recording segment holds and the stretches that hold them, the Welch sums and the
// health of stretches joined in order against those of the whole, a coil calibration between and
// beyond its points, the FFT plans kept per length, and the mains levels of a density. The figures
// as a whole are compared with scipy and numpy in tests/python.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

#include "tools/k7/spectra/band_stretch.h"
#include "tools/k7/spectra/calibration_amplitude.h"
#include "tools/k7/spectra/channel_health.h"
#include "tools/k7/spectra/fft_plans.h"
#include "tools/k7/spectra/mains_level.h"
#include "tools/k7/spectra/welch_parameters.h"
#include "tools/k7/spectra/welch_sums.h"

namespace pyx::k7 {
namespace {

TEST(WelchLength, FollowsTheRuleFromTheLongestSegment) {
  const struct {
    std::int64_t longest;
    std::int64_t nperseg;
  } cases[] = {
      {0, 0},      {15, 0},     {16, 16},    {255, 128},      {256, 256},      {2047, 256},
      {2048, 256}, {4096, 512}, {4095, 256}, {144000, 16384}, {524288, 65536}, {10000000, 65536},
  };
  for (const auto& c : cases)
    EXPECT_EQ(WelchSegmentLength(c.longest), c.nperseg) << c.longest;
}

TEST(WelchLength, SegmentsOfARecordingSegmentAreScipys) {
  const struct {
    std::int64_t scans;
    std::int64_t nperseg;
    std::int64_t segments;
  } cases[] = {
      {1000, 256, 6}, {1023, 256, 6},  {1024, 256, 7},  {255, 256, 0},
      {256, 256, 1},  {1001, 1001, 1}, {1501, 1001, 1}, {1502, 1001, 2}, // step 501
  };
  for (const auto& c : cases)
    EXPECT_EQ(WelchSegmentsIn(c.scans, WelchFor(c.nperseg, 15.0)), c.segments) << c.scans;
}

TEST(StretchCut, FullStretchesHoldWholeWelchSegmentsAndOverlapByTheirOverlap) {
  const struct {
    std::int64_t nperseg;
    std::int64_t step;
    std::int64_t overlap;
    std::int64_t segments;
  } cases[] = {
      {0, 65536, 0, 0},         {16, 65536, 8, 8192},    {256, 65536, 128, 512},
      {65536, 65536, 32768, 2}, {1001, 65130, 500, 130}, {1 << 20, 1 << 19, 1 << 19, 1},
  };
  for (const auto& c : cases) {
    const StretchCut cut = StretchCutFor(WelchFor(c.nperseg, 15.0));
    EXPECT_EQ(cut.step, c.step) << c.nperseg;
    EXPECT_EQ(cut.overlap, c.overlap) << c.nperseg;
    EXPECT_EQ(cut.welchSegments, c.segments) << c.nperseg;
    if (c.nperseg > 0) {
      // The last Welch segment of a full stretch ends at its end.
      const WelchParameters p = WelchFor(c.nperseg, 15.0);
      EXPECT_EQ((cut.welchSegments - 1) * p.step() + p.nperseg, cut.capacity()) << c.nperseg;
    }
  }
}

// Two channels' values, interleaved: a sine with noise in the first, a ramp less the same noise
// in the second, the noise the same on every run.
std::vector<float> TwoChannels(std::int64_t scans) {
  std::vector<float> v;
  std::mt19937 random(7);
  std::uniform_real_distribution<double> noiseOf(-0.5, 0.5);
  for (std::int64_t i = 0; i < scans; ++i) {
    const double noise = noiseOf(random);
    v.push_back(static_cast<float>(std::sin(0.3 * static_cast<double>(i)) + noise));
    v.push_back(static_cast<float>(0.01 * static_cast<double>(i) - noise));
  }
  return v;
}

TEST(WelchSums, StretchesAddedInOrderAreTheWhole) {
  FftPlans plans;
  const WelchParameters p = WelchFor(64, 10.0);
  const WelchSetup setup(plans, p, 2, {{0, 1}});
  const std::vector<float> v = TwoChannels(64 + 31 * 32); // 32 Welch segments
  // Each channel apart, the second divided by 0.25.
  std::vector<double> a0;
  std::vector<double> a1;
  for (std::size_t i = 0; i < v.size(); i += 2) {
    a0.push_back(v[i]);
    a1.push_back(v[i + 1] / 0.25);
  }
  const double* whole0[] = {a0.data(), a1.data()};
  WelchSums whole = setup.NoSums();
  setup.Sum(whole0, 32, whole);
  for (const std::int64_t split : {1, 5, 31}) {
    // The first stretch's Welch segments, then the rest's from `split` steps on.
    WelchSums first = setup.NoSums();
    WelchSums rest = setup.NoSums();
    setup.Sum(whole0, split, first);
    const auto on = static_cast<std::size_t>(split * p.step());
    const double* later[] = {a0.data() + on, a1.data() + on};
    setup.Sum(later, 32 - split, rest);
    first.Add(rest);
    ASSERT_EQ(first.count, 32);
    for (int c = 0; c < 2; ++c) {
      const std::vector<double> a = setup.Density(whole, c);
      const std::vector<double> b = setup.Density(first, c);
      for (std::size_t k = 0; k < a.size(); ++k)
        EXPECT_NEAR(b[k], a[k], 1e-12 * a[k]) << split << " " << c << " " << k;
    }
    const std::vector<double> a = setup.Coherence(whole, 0);
    const std::vector<double> b = setup.Coherence(first, 0);
    for (std::size_t k = 0; k < a.size(); ++k)
      EXPECT_NEAR(b[k], a[k], 1e-12) << split << " " << k;
  }
  // No Welch segment: no density.
  EXPECT_TRUE(std::isnan(setup.Density(setup.NoSums(), 0)[1]));
}

TEST(CalibrationAmplitude, BetweenPointsOnLogScalesAndNothingOutside) {
  CoilCalibration coil;
  coil.points = {{0.1, 0.02, 90}, {10.0, 0.2, 0}, {1000.0, 0.2, 0}};
  const struct {
    double frequency;
    double amplitude; // NaN: none
  } cases[] = {
      {0.1, 0.02},   {10.0, 0.2},   {1.0, std::sqrt(0.02 * 0.2)},
      {100.0, 0.2},  {1000.0, 0.2}, {0.0, NAN},
      {0.0999, NAN}, {1000.5, NAN},
  };
  for (const auto& c : cases) {
    const double a = CalibrationAmplitude(coil, c.frequency);
    if (std::isnan(c.amplitude)) {
      EXPECT_TRUE(std::isnan(a)) << c.frequency;
    } else {
      EXPECT_NEAR(a, c.amplitude, 1e-15) << c.frequency;
    }
  }
}

// The health of one channel's counts, the values the counts themselves.
std::vector<StretchChannelHealth> HealthOf(const std::vector<std::int32_t>& counts,
                                           std::size_t from, std::size_t to, double rate) {
  const std::vector<double> values(counts.begin(), counts.end());
  const double* rows[] = {values.data() + from};
  return MeasureHealth(counts.data() + from, rows, 1, static_cast<std::int64_t>(to - from), rate);
}

TEST(BandHealth, StretchesJoinedAnywhereAreTheWholeSegment) {
  // Runs across every place a stretch may end, a saturated count at each end of full scale.
  const std::vector<std::int32_t> counts = {5,        5, 5, 7, 7, 7, 7, 7, 0x7EB851, 0xFFFFFF,
                                            0x814000, 3, 3, 3, 3, 3, 3, 2, 2,        9};
  const double rate = 10.0;
  BandHealth whole(1);
  whole.Add(0, 0.0, HealthOf(counts, 0, counts.size(), rate));
  const ChannelHealth w = whole.Figures({0.0}).front();
  EXPECT_EQ(w.longestFlatRun, 6);
  EXPECT_EQ(w.saturated, 2); // 0x7EB851 = 8304721; 0xFFFFFF is -1; 0x814000 = -8306688
  EXPECT_EQ(w.samples, 20);
  for (std::size_t a = 1; a < counts.size(); ++a) {
    for (std::size_t b = a; b < counts.size(); ++b) {
      BandHealth parts(1);
      parts.Add(0, 0.0, HealthOf(counts, 0, a, rate));
      parts.Add(0, static_cast<double>(a) / rate, HealthOf(counts, a, b, rate));
      parts.Add(0, static_cast<double>(b) / rate, HealthOf(counts, b, counts.size(), rate));
      const ChannelHealth h = parts.Figures({0.0}).front();
      EXPECT_EQ(h.longestFlatRun, w.longestFlatRun) << a << " " << b;
      EXPECT_EQ(h.saturated, w.saturated) << a << " " << b;
      EXPECT_EQ(h.samples, w.samples) << a << " " << b;
      EXPECT_NEAR(h.mean, w.mean, 1e-9 * std::abs(w.mean)) << a << " " << b;
      EXPECT_NEAR(h.rms, w.rms, 1e-9 * w.rms) << a << " " << b;
      EXPECT_NEAR(h.drift, w.drift, 1e-9 * std::abs(w.drift)) << a << " " << b;
    }
  }
}

TEST(BandHealth, FlatRunsEndWithTheirSegmentAndSegmentsMergeWithTheirStarts) {
  // x = 3 + 2 t over two segments of 10 samples at 1 Hz, the second starting at t = 100 s: the
  // slope of the whole is 2 per second (7200 per hour) whatever the gap; the run of 9s at the
  // first segment's end and the one at the second's start do not join.
  std::vector<std::int32_t> first;
  std::vector<std::int32_t> second;
  for (int i = 0; i < 10; ++i) {
    first.push_back(3 + 2 * i);
    second.push_back(3 + 2 * (100 + i));
  }
  first[8] = first[9] = 9;
  second[0] = second[1] = second[2] = 9;
  BandHealth health(1);
  health.Add(0, 0.0, HealthOf(first, 0, 10, 1.0));
  health.Add(1, 0.0, HealthOf(second, 0, 10, 1.0));
  const ChannelHealth h = health.Figures({0.0, 100.0}).front();
  EXPECT_EQ(h.longestFlatRun, 3);
  EXPECT_EQ(h.samples, 20);
  // Least squares of the values as they are (the 9s included), by the textbook formula.
  std::vector<double> t;
  std::vector<double> x;
  for (int i = 0; i < 10; ++i) {
    t.push_back(i);
    x.push_back(first[static_cast<std::size_t>(i)]);
  }
  for (int i = 0; i < 10; ++i) {
    t.push_back(100 + i);
    x.push_back(second[static_cast<std::size_t>(i)]);
  }
  double st = 0, sx = 0, stt = 0, stx = 0, sxx = 0;
  for (std::size_t i = 0; i < t.size(); ++i) {
    st += t[i];
    sx += x[i];
    stt += t[i] * t[i];
    stx += t[i] * x[i];
    sxx += x[i] * x[i];
  }
  const double n = 20.0;
  EXPECT_NEAR(h.drift, (n * stx - st * sx) / (n * stt - st * st) * 3600.0, 1e-9);
  EXPECT_NEAR(h.mean, sx / n, 1e-12);
  EXPECT_NEAR(h.rms, std::sqrt(sxx / n), 1e-12);
}

TEST(FftPlans, OnePlanPerLengthAndTheTransformIsUnnormalised) {
  FftPlans plans;
  const RealFft& a = plans.Of(64);
  EXPECT_EQ(&plans.Of(64), &a);
  EXPECT_NE(&plans.Of(65), &a);
  FftArray<float> in(64);
  FftArray<std::complex<float>> out(a.bins());
  for (std::size_t i = 0; i < 64; ++i)
    in[i] =
        static_cast<float>(std::cos(2.0 * std::numbers::pi * 5.0 * static_cast<double>(i) / 64.0));
  a.Transform(in, out);
  EXPECT_NEAR(out[5].real(), 32.0, 1e-4);
  EXPECT_NEAR(std::abs(out[4]), 0.0, 1e-4);
  EXPECT_NEAR(in[1], std::cos(2.0 * std::numbers::pi * 5.0 / 64.0), 1e-6); // the input kept
}

TEST(MainsLevels, ALineOverItsNeighbourhoodWhereTheBandReachesIt) {
  // 1 Hz bins up to 200 Hz: a line of 100 at 50 Hz, one of 40 beside 60 Hz, a background of 1.
  const WelchParameters p = WelchFor(400, 400.0);
  std::vector<double> density(201, 1.0);
  density[50] = 100.0;
  density[61] = 40.0;
  const std::vector<MainsLevel> levels = MainsLevels(density, p);
  // 50, 60, 100, 120, 150, 180 Hz: 200 and 240 lie too near or past the last bin.
  ASSERT_EQ(levels.size(), 6U);
  EXPECT_EQ(levels[0].frequency, 50.0);
  EXPECT_DOUBLE_EQ(levels[0].level, 100.0);
  EXPECT_DOUBLE_EQ(levels[1].level, 40.0);
  EXPECT_DOUBLE_EQ(levels[2].level, 1.0);
  EXPECT_EQ(levels.back().frequency, 180.0);
}

} // namespace
} // namespace pyx::k7
