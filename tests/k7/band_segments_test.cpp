// A band's segments in time and the gaps and overlaps between them, from marks as the converter
// gives them: the first segment's start from the recording's start or from a mark at the band's
// first record, the scans of each segment from the marks' counts, the joins in samples on the
// band's grid, and their texts to the nanosecond.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "station/station_query.h"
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
  const RecordingStart start{kT, static_cast<std::int32_t>(kT)};
  const std::vector<BandSegment> got = BandSegments(c.marks, start, c.records, c.scans, 0);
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
    for (const BandSegment& s : BandSegments(c.marks, {kT, t}, 6, 90, c.firstFlag))
      flags.push_back(s.flag);
    EXPECT_EQ(flags, c.flags) << c.name;
  }
}

// A stored row whose start time column holds `value`.
StoredRow RowStarting(StoredValue value) {
  StoredRow row;
  row.read = true;
  row.columns[kStartGPSTime] = std::move(value);
  return row;
}

StoredValue Text(const std::string& text) {
  return {StoredValue::Kind::kText, 0, 0.0, text};
}

// The recording's start in full from its stored text, its segments dated from it where the host's
// 32-bit seconds wrap: a mark 10 s after the start (one-second records of 15 scans), the host's
// second of it the low 32 bits of T + 10. The seconds are written out by hand.
TEST(K7RecordingStart, DatesTheRecordingAndItsMarksPastThe32BitSecond) {
  struct Case {
    const char* text;
    std::int64_t seconds; // of the text, since 1970-01-01 00:00:00
    bool wrapped;         // the host's second of it stands for another time
  };
  const Case cases[] = {
      {"2019-05-12 10:30:00", 1557657000, false},
      {"2038-01-19 03:14:00", 2147483640, false}, // its mark at +10 s wraps
      {"2038-01-19 03:14:07", 2147483647, false},
      {"2038-01-19 03:14:08", 2147483648, true},
      {"2040-02-29 23:59:58", 2214172798, true},
      {"2106-02-07 06:28:16", 4294967296, true}, // the host's second is 0
      {"1960-03-01 12:00:00", -310392000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto host = static_cast<std::int32_t>(static_cast<std::uint32_t>(c.seconds));
    const RecordingStart start = StartOfRecording(RowStarting(Text(c.text)), host);
    EXPECT_EQ(start.seconds, c.seconds);
    EXPECT_EQ(start.host, host);
    EXPECT_EQ(start.Wrapped(host), c.wrapped);
    const auto mark = static_cast<std::int32_t>(static_cast<std::uint32_t>(c.seconds + 10));
    EXPECT_EQ(start.Of(mark), c.seconds + 10);
    EXPECT_EQ(start.Wrapped(mark), c.seconds + 10 != mark);
    const std::vector<BandSegment> got =
        BandSegments({{0, host, 0, 0}, {10, mark, 1, 150}}, start, 20, 300, 0);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].start, c.seconds);
    EXPECT_EQ(got[1].start, c.seconds + 10);
    EXPECT_TRUE(SegmentJoins(got, 15).empty()); // they touch: no gap, no overlap
  }
}

// The start column read as the converter reads it; what gives no date of the years 1 to 9999, or
// one the header's second is not the low 32 bits of, leaves the header's second.
TEST(K7RecordingStart, ReadsTheColumnAsTheConverterDoesElseTakesTheHeader) {
  constexpr std::int32_t kWrapped = -2080794498; // 2040-02-29 23:59:58
  struct Case {
    const char* name;
    StoredValue value;
    std::int32_t host;
    std::int64_t seconds;
  };
  const Case cases[] = {
      {"text", Text("2040-02-29 23:59:58"), kWrapped, 2214172798},
      {"text to its first NUL", Text(std::string("2040-02-29\0 23:59:58", 20)), -2080880896,
       2214086400},
      {"blob", {StoredValue::Kind::kBlob, 0, 0.0, "2040-02-29 23:59:58"}, kWrapped, 2214172798},
      {"integer: the year 2040 only",
       {StoredValue::Kind::kInteger, 2040, 0.0, ""},
       -2088743296,
       2206224000}, // 2040-00-00 is 2039-11-30
      {"NULL reads the year 0", {}, -2040441856, -2040441856},
      {"real", {StoredValue::Kind::kReal, 0, 2040.0, ""}, 1234, 1234},
      {"no time", Text("2040-02-29 2x:59:58"), 0, 0},
      {"year 0", Text("0000-06-01 00:00:00"), 1, 1},
      {"not the header's", Text("2040-02-29 23:59:58"), 1557657000, 1557657000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RecordingStart start = StartOfRecording(RowStarting(c.value), c.host);
    EXPECT_EQ(start.seconds, c.seconds);
    EXPECT_EQ(start.host, c.host);
  }
  EXPECT_EQ(StartOfRecording(StoredRow{}, kWrapped).seconds, kWrapped); // no row was read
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
