// The pieces of k7's spectra that are best seen alone: the rule of the Welch length, the Welch
// segments a recording segment holds, a coil calibration between and beyond its points, the
// health's sums merged across segments, the FFT plans kept per length, and the mains levels of a
// density. The figures as a whole are compared with scipy and numpy in tests/python.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <vector>

#include "tools/k7/spectra/calibration_amplitude.h"
#include "tools/k7/spectra/channel_health.h"
#include "tools/k7/spectra/fft_plans.h"
#include "tools/k7/spectra/mains_level.h"
#include "tools/k7/spectra/welch_average.h"
#include "tools/k7/spectra/welch_parameters.h"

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

TEST(WelchAverage, ASegmentShorterThanOneWelchSegmentAddsNothing) {
  FftPlans plans;
  WelchAverage welch(plans, WelchFor(8, 1.0), 1, {});
  const std::vector<double> samples(20, 1.0);
  welch.Append(samples.data(), 7);
  EXPECT_EQ(welch.EndSegment(), 0);
  EXPECT_TRUE(std::isnan(welch.Density(0)[1]));
  welch.Append(samples.data(), 12); // 0-7, 4-11
  welch.Append(samples.data(), 8);  // 8-15, 12-19
  EXPECT_EQ(welch.EndSegment(), 4);
  EXPECT_EQ(welch.welchSegments(), 4);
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

TEST(HealthMoments, SegmentsMergedWithTheirStartsAreOneLine) {
  // x = 3 + 2 t over two segments of 10 samples at 1 Hz, the second starting at t = 100 s: the
  // slope of the whole is 2 per second whatever the gap.
  HealthMoments all;
  HealthMoments first;
  HealthMoments second;
  for (int i = 0; i < 10; ++i) {
    first.Add(i, 3.0 + 2.0 * i);
    second.Add(i, 3.0 + 2.0 * (100 + i));
    all.Add(i, 3.0 + 2.0 * i);
  }
  for (int i = 0; i < 10; ++i)
    all.Add(100 + i, 3.0 + 2.0 * (100 + i));
  HealthMoments merged;
  merged.Merge(first, 0.0);
  merged.Merge(second, 100.0);
  EXPECT_EQ(merged.n, 20);
  EXPECT_NEAR(merged.products / merged.timeSquares, 2.0, 1e-12);
  EXPECT_NEAR(merged.meanValue, all.meanValue, 1e-9);
  EXPECT_NEAR(merged.valueSquares, all.valueSquares, 1e-6);
}

TEST(BandHealth, FlatRunsEndWithTheirSegment) {
  BandHealth health(1, 10.0);
  const std::vector<std::int32_t> words = {5, 5, 5, 0x7EB851, 0x7EB851, 7};
  const std::vector<double> values(6, 0.0);
  health.Append(words.data(), values.data(), 3);
  health.EndSegment();
  health.Append(words.data() + 2, values.data(), 4); // 5, then two saturated, then 7
  health.EndSegment();
  const ChannelHealth h = health.Figures({0.0, 1.0}).front();
  EXPECT_EQ(h.longestFlatRun, 3);
  EXPECT_EQ(h.saturated, 2);
  EXPECT_EQ(h.samples, 7);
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
