// A band's segments in time and the gaps and overlaps between them, from marks as the converter
// gives them: the first segment's start from the recording's start or from a mark at the band's
// first record, the scans of each segment from the marks' counts, the joins in samples on the
// band's grid, and their texts to the nanosecond.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tools/k7/run/band_segments.h"

namespace pyx::k7 {
namespace {

constexpr std::int64_t kT = 1557657000; // 2019-05-12 10:30:00

struct SegmentCase {
  const char* name;
  std::vector<SegmentMark> marks; // record (0-based), seconds, flag, scans before
  std::int64_t records;
  std::int64_t scans;
  std::int64_t rate;
  std::vector<BandSegment> segments;
  std::vector<std::int64_t> joinSamples; // per join: > 0 a gap, < 0 an overlap
};

bool Same(const BandSegment& a, const BandSegment& b) {
  return a.number == b.number && a.record == b.record && a.start == b.start && a.scans == b.scans;
}

class K7Segments : public testing::TestWithParam<SegmentCase> {};

TEST_P(K7Segments, FromTheMarksWithEveryJoin) {
  const SegmentCase& c = GetParam();
  const std::vector<BandSegment> got = BandSegments(c.marks, kT, c.records, c.scans, 0);
  ASSERT_EQ(got.size(), c.segments.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(Same(got[i], c.segments[i]))
        << got[i].number << " " << got[i].record << " " << got[i].start << " " << got[i].scans;
  }
  std::vector<std::int64_t> joins;
  for (const SegmentJoin& j : SegmentJoins(got, c.rate))
    joins.push_back(j.samples);
  EXPECT_EQ(joins, c.joinSamples);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Bands, K7Segments, testing::Values(
    // Band 1: no mark at its first record (the registration stands for it), start T.
    SegmentCase{"registered_band_one_segment", {}, 3, 45, 15, {{1, 1, kT, 45}}, {}},
    // Another band: its mark at the first record gives the first segment's start.
    SegmentCase{"mark_at_first_record", {{0, static_cast<std::int32_t>(kT), 0, 0}}, 2, 300, 150,
                {{1, 1, kT, 300}}, {}},
    // One-second records and a boundary record at 2: the segments touch.
    SegmentCase{"one_second_records_touch", {{0, static_cast<std::int32_t>(kT), 0, 0},
                {2, static_cast<std::int32_t>(kT + 2), 1, 300}}, 4, 525, 150,
                {{1, 1, kT, 300}, {2, 3, kT + 2, 225}}, {}},
    // Records of 0.1 s: eight end at 0.8 s, the mark at record 9 says 8 s.
    SegmentCase{"short_records_gap", {{0, static_cast<std::int32_t>(kT), 0, 0},
                {8, static_cast<std::int32_t>(kT + 8), 1, 19200}}, 16, 37200, 24000,
                {{1, 1, kT, 19200}, {2, 9, kT + 8, 18000}}, {172800}},
    // Records of 2 s: thirty end at 60 s, the mark at record 31 says 30 s.
    SegmentCase{"long_records_overlap", {{0, static_cast<std::int32_t>(kT), 0, 0},
                {30, static_cast<std::int32_t>(kT + 30), 1, 9000}}, 60, 17850, 150,
                {{1, 1, kT, 9000}, {2, 31, kT + 30, 8850}}, {-4500}},
    // A boundary record of half a second followed by another segment: the rest of its second.
    SegmentCase{"half_second_boundary_then_another", {{0, static_cast<std::int32_t>(kT), 0, 0},
                {1, static_cast<std::int32_t>(kT + 1), 1, 2400}, {2, static_cast<std::int32_t>(kT + 2), 1, 3600}},
                3, 6000, 2400, {{1, 1, kT, 2400}, {2, 2, kT + 1, 1200}, {3, 3, kT + 2, 2400}},
                {1200}},
    // A boundary record of no scans is a segment of its own, not merged away.
    SegmentCase{"empty_boundary_record", {{1, static_cast<std::int32_t>(kT + 1), 1, 15},
                {2, static_cast<std::int32_t>(kT + 2), 1, 15}}, 3, 30, 15,
                {{1, 1, kT, 15}, {2, 2, kT + 1, 0}, {3, 3, kT + 2, 15}}, {15}},
    // Nothing delivered: no segment, whatever the marks.
    SegmentCase{"nothing_delivered", {}, 0, 0, 15, {}, {}}),
    [](const auto& tc) { return std::string(tc.param.name); });
// clang-format on

// Each segment's flag is its opening record's: the first segment's from the first record's header
// (no mark at band 1's first record; a mark of flag 0 at another band's first record of nominal
// length), every later one's from its mark.
TEST(K7Segments, FlagOfTheRecordThatOpensEach) {
  const auto t = static_cast<std::int32_t>(kT);
  struct Case {
    const char* name;
    std::vector<SegmentMark> marks;
    std::int32_t firstFlag;
    std::vector<std::int32_t> flags;
  };
  const Case cases[] = {
      {"band one, first record flagged", {}, 1, {1}},
      {"band one, first record not flagged", {}, 0, {0}},
      {"another band, its mark of flag 0 at a flagged first record", {{0, t, 0, 0}}, 1, {1}},
      {"another band, a flagged boundary first", {{0, t, 1, 0}}, 1, {1}},
      {"another band, nothing flagged", {{0, t, 0, 0}}, 0, {0}},
      {"band one, later segments keep their marks' flags",
       {{2, t + 2, 1, 30}, {4, t + 4, 0, 60}},
       1,
       {1, 1, 0}},
  };
  for (const Case& c : cases) {
    std::vector<std::int32_t> flags;
    for (const BandSegment& s : BandSegments(c.marks, kT, 6, 90, c.firstFlag))
      flags.push_back(s.flag);
    EXPECT_EQ(flags, c.flags) << c.name;
  }
}

TEST(K7SegmentJoins, SayWhereFromAndToOnTheSampleGrid) {
  const std::vector<BandSegment> gap = {{1, 1, kT, 19200}, {2, 9, kT + 8, 18000}};
  const std::vector<SegmentJoin> g = SegmentJoins(gap, 24000);
  ASSERT_EQ(g.size(), 1u);
  EXPECT_TRUE(g[0].gap());
  EXPECT_EQ(g[0].before, 1);
  EXPECT_EQ(g[0].record, 9);
  EXPECT_EQ(SampleTimeIso(g[0].from, 24000, 0), "2019-05-12T10:30:00.8Z");
  EXPECT_EQ(SampleTimeIso(g[0].to, 24000, 0), "2019-05-12T10:30:08Z");
  EXPECT_EQ(SampleTimeText(g[0].from, 24000, -18), "2019-05-12 10:29:42.8 UTC");

  const std::vector<BandSegment> overlap = {{1, 1, kT, 9000}, {2, 31, kT + 30, 8850}};
  const std::vector<SegmentJoin> o = SegmentJoins(overlap, 150);
  ASSERT_EQ(o.size(), 1u);
  EXPECT_FALSE(o[0].gap());
  EXPECT_EQ(o[0].length(), 4500);
  EXPECT_EQ(SampleTimeIso(o[0].from, 150, 0), "2019-05-12T10:30:30Z");
  EXPECT_EQ(SampleTimeIso(o[0].to, 150, 0), "2019-05-12T10:31:00Z");

  const JoinTally t = TallyJoins({g[0], o[0], g[0]});
  EXPECT_EQ(t.gaps, 2);
  EXPECT_EQ(t.overlaps, 1);
  EXPECT_EQ(t.gapSamples, 2 * 172800);
  EXPECT_EQ(TallyText(t, 24000), "2 gaps of 14.4 s in all; 1 overlap of 0.1875 s");
  EXPECT_EQ(TallyText({}, 15), "no gap; no overlap");
}

TEST(K7SegmentJoins, SecondsOfSamplesToTheNanosecond) {
  struct Case {
    std::int64_t samples, rate;
    const char* text;
  };
  const Case cases[] = {{0, 15, "0"},
                        {15, 15, "1"},
                        {1, 15, "0.066666667"},
                        {14, 15, "0.933333333"},
                        {892, 15, "59.466666667"},
                        {1, 192000, "0.000005208"},
                        {191999, 192000, "0.999994792"},
                        {172800, 24000, "7.2"},
                        {-3, 2, "-1.5"}};
  for (const Case& c : cases)
    EXPECT_EQ(SampleSeconds(c.samples, c.rate), c.text) << c.samples << " / " << c.rate;
}

} // namespace
} // namespace pyx::k7
