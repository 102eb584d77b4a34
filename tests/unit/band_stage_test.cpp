// The band stage on in-memory band files: the record loop's checks and host calls, the ends of
// a band, registration answers, and reads that fail at every position in turn.
#include "bands/band_stage.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "bands/band_record_header.h"
#include "bytes/little_endian.h"

namespace pyx {
namespace {

// ---- host ----------------------------------------------------------------------------------
std::vector<std::string> g_calls;
std::vector<std::int32_t> g_registerAnswers;
std::string g_reply; // written with its NUL when accepted
bool g_replyWrites = true;
const float* g_lastBlock = nullptr;

std::int32_t PutSamples(const float* s, std::int32_t c, std::int32_t n) {
  g_lastBlock = s;
  std::string line = "Put " + std::to_string(c) + "x" + std::to_string(n);
  for (std::int32_t i = 0; i < c * n; ++i)
    line += " " + std::to_string(static_cast<int>(s[i] / 1250.0f));
  g_calls.push_back(line);
  return 0;
}
std::int32_t MarkSegment(std::int32_t b, std::int32_t t, std::int32_t z, std::int32_t f) {
  g_calls.push_back("Mark " + std::to_string(b) + " " + std::to_string(t) + " " +
                    std::to_string(z) + " " + std::to_string(f));
  return 0;
}
std::int32_t RegisterSeries(const std::uint8_t*, char* reply, std::int32_t bands,
                            const double* rates, const char* labels) {
  EXPECT_EQ(bands, 5);
  EXPECT_EQ(rates[0], 15.0);
  EXPECT_EQ(rates[4], 192000.0);
  EXPECT_EQ(std::string(labels, 20), "15  150 240024K 192K");
  const std::int32_t answer = g_registerAnswers.empty() ? 0 : g_registerAnswers.front();
  if (!g_registerAnswers.empty()) g_registerAnswers.erase(g_registerAnswers.begin());
  g_calls.push_back("Register -> " + std::to_string(answer));
  if (answer == 0 && g_replyWrites) std::memcpy(reply, g_reply.data(), g_reply.size());
  return answer;
}

// ---- band files ----------------------------------------------------------------------------
struct Rec {
  std::int32_t channels;
  std::int32_t scans;
  std::int32_t nominal;
  std::int32_t index;
  std::int32_t flag = 0;
  std::int32_t word = 0x100000; // every sample: 1250.0, so blocks print as 1s
};

std::string Records(const std::vector<Rec>& recs) {
  std::string out;
  for (const Rec& r : recs) {
    std::uint8_t h[64] = {};
    for (int i = 0; i < 64; ++i)
      h[i] = static_cast<std::uint8_t>(0xA0 + i); // uninterpreted bytes
    h[band_record::kChannelCount] = static_cast<std::uint8_t>(r.channels);
    PutLE32(h + band_record::kScanCount, static_cast<std::uint32_t>(r.scans));
    PutLE32(h + band_record::kRecordIndex, static_cast<std::uint32_t>(r.index));
    PutLE32(h + band_record::kSegmentFlag, static_cast<std::uint32_t>(r.flag));
    PutLE32(h + band_record::kNominalScanCount, static_cast<std::uint32_t>(r.nominal));
    out.append(reinterpret_cast<const char*>(h), 64);
    const std::int64_t words =
        static_cast<std::int64_t>(r.channels > 0 ? r.channels : 0) * (r.scans > 0 ? r.scans : 0);
    for (std::int64_t i = 0; i < words; ++i) {
      std::uint8_t w[4];
      PutLE32(w, static_cast<std::uint32_t>(r.word));
      out.append(reinterpret_cast<const char*>(w), 4);
    }
  }
  return out;
}

class MemorySource : public ByteSource {
public:
  std::map<std::string, std::string> files;
  int failRead = 0; // the Nth read of the stage reports a read error (0: never)
  int reads = 0;
  std::vector<std::string> opened;

  bool Open(std::string_view path) override {
    opened.emplace_back(path);
    auto it = files.find(std::string(path));
    if (it == files.end()) return false;
    data_ = &it->second;
    pos_ = 0;
    return true;
  }
  ReadStatus Read(void* buffer, std::size_t count) override {
    if (++reads == failRead) return ReadStatus::kError;
    const std::size_t left = data_->size() - pos_;
    const std::size_t n = std::min(left, count);
    std::memcpy(buffer, data_->data() + pos_, n);
    pos_ += n;
    if (n == count) return ReadStatus::kOk;
    return n == 0 ? ReadStatus::kEnd : ReadStatus::kShort;
  }
  std::uint64_t Remaining() const override { return data_->size() - pos_; }
  void Close() override { data_ = nullptr; }

private:
  const std::string* data_ = nullptr;
  std::size_t pos_ = 0;
};

class BandStage : public testing::Test {
protected:
  void SetUp() override {
    g_calls.clear();
    g_registerAnswers.clear();
    g_reply = std::string("S01", 4);
    g_replyWrites = true;
    void* table[19] = {};
    table[kSlotPutSamples - 1] = reinterpret_cast<void*>(&PutSamples);
    table[kSlotMarkSegment - 1] = reinterpret_cast<void*>(&MarkSegment);
    table[kSlotRegisterSeries - 1] = reinterpret_cast<void*>(&RegisterSeries);
    ASSERT_EQ(host.Bind(1, table, 19), 0);
  }

  BandStageReport Run(std::int32_t channels = 2, std::int32_t start = 1000,
                      std::string_view path = "D:\\mt\\S01.mtb") {
    const std::string sourcePath = std::string(path) + std::string(512, ' ');
    BandStageContext c{host, arrays, registration, header, outputName, source};
    return RunBandStage(c, sourcePath, channels, start);
  }

  PYX_HOST host;
  SampleArrays arrays;
  Registration registration;
  std::uint8_t header[2048] = {};
  FixedText outputName{512};
  MemorySource source;
};

TEST_F(BandStage, WorkedExample) {
  source.files["D:\\mt\\S01.RTS5"] =
      Records({{2, 3, 3, 0}, {2, 3, 3, 1}, {2, 1, 3, -1, 1}, {2, 3, 3, 2}});
  source.files["D:\\mt\\S01.RTS4"] = Records({{2, 1, 1, 0}});
  const BandStageReport report = Run();
  const std::vector<std::string> expected = {
      "Register -> 0",   "Put 2x3 1 1 1 1 1 1", "Put 2x3 1 1 1 1 1 1", "Mark 1 1002 0 1",
      "Put 2x1 1 1",     "Mark 2 1000 0 0",     "Put 2x1 1 1",         "Mark 3 1000 0 0",
      "Put 2x2 0 0 0 0", "Mark 4 1000 0 0",     "Put 2x2 0 0 0 0",     "Mark 5 1000 0 0",
      "Put 2x2 0 0 0 0"};
  EXPECT_EQ(g_calls, expected);
  EXPECT_EQ(report.bands[0].end, BandEnd::kSequenceMismatch);
  EXPECT_EQ(report.bands[0].delivered, 3);
  EXPECT_EQ(report.bands[1].end, BandEnd::kEndOfFile);
  EXPECT_EQ(report.bands[2].end, BandEnd::kFileMissing);
  EXPECT_TRUE(report.registered);
  EXPECT_EQ(Trim(outputName), "S01");
  const std::vector<std::string> opened = {"D:\\mt\\S01.RTS5", "D:\\mt\\S01.RTS4",
                                           "D:\\mt\\S01.RTS3", "D:\\mt\\S01.RTS2",
                                           "D:\\mt\\S01.RTS1"};
  EXPECT_EQ(source.opened, opened);
}

struct EndCase {
  const char* name;
  std::string band2; // the digit-4 file; band 1 has one good record
  BandEnd end;
  std::vector<std::string> calls; // host calls for band 2
};

// Test names carry the case name; the parameter needs no dump of its bytes.
void PrintTo(const EndCase& c, std::ostream* os) {
  *os << c.name;
}

class BandEndTest : public BandStage, public testing::WithParamInterface<EndCase> {};

TEST_P(BandEndTest, EndsTheBandAtTheFirstBadRecord) {
  const EndCase& c = GetParam();
  source.files["x.RTS5"] = Records({{2, 1, 1, 0}});
  source.files["x.RTS4"] = c.band2;
  const BandStageReport report = Run(2, 7, "x.mtb");
  std::vector<std::string> band2(g_calls.begin() + 2,
                                 g_calls.end() - 6); // after band 1, before 3..5
  EXPECT_EQ(band2, c.calls);
  EXPECT_EQ(report.bands[1].end, c.end) << ToString(report.bands[1].end);
}

// A record header claiming `scans` scans, without its data block.
std::string HeaderOnly(Rec r, std::int32_t scans) {
  r.scans = r.nominal = 0;
  std::string h = Records({r});
  PutLE32(reinterpret_cast<std::uint8_t*>(h.data()) + band_record::kScanCount,
          static_cast<std::uint32_t>(scans));
  PutLE32(reinterpret_cast<std::uint8_t*>(h.data()) + band_record::kNominalScanCount,
          static_cast<std::uint32_t>(scans));
  return h;
}

const std::string kGood = Records({{2, 2, 2, 0}});
const std::string kHuge = HeaderOnly({2, 0, 0, 1}, 0x7FFFFFFF) + std::string(4096, '\0');

INSTANTIATE_TEST_SUITE_P(
    BandStage, BandEndTest,
    testing::Values(
        EndCase{"empty", "", BandEnd::kEndOfFile, {}},
        EndCase{"insideHeader",
                kGood + Records({{2, 2, 2, 1}}).substr(0, 30),
                BandEnd::kShortHeader,
                {"Mark 2 7 0 0", "Put 2x2 1 1 1 1"}},
        // The block is checked against what is left of the file before it is read.
        EndCase{"insideBlock",
                kGood + Records({{2, 2, 2, 1}}).substr(0, 64 + 10),
                BandEnd::kBlockBeyondFile,
                {"Mark 2 7 0 0", "Put 2x2 1 1 1 1"}},
        EndCase{"regularFirstWithIndex1", Records({{2, 2, 2, 1}}), BandEnd::kSequenceMismatch, {}},
        EndCase{"boundaryWithIndex0", Records({{2, 1, 2, 0}}), BandEnd::kSequenceMismatch, {}},
        EndCase{"channelCount200", Records({{200, 1, 1, 0}}), BandEnd::kChannelMismatch, {}},
        EndCase{"channelMismatchLater",
                kGood + Records({{3, 1, 1, 1}}),
                BandEnd::kChannelMismatch,
                {"Mark 2 7 0 0", "Put 2x2 1 1 1 1"}},
        EndCase{"hugeScanCount",
                kGood + kHuge,
                BandEnd::kBlockBeyondFile,
                {"Mark 2 7 0 0", "Put 2x2 1 1 1 1"}},
        EndCase{"zeroScans",
                Records({{2, 0, 0, 0}, {2, -5, -5, 1}}),
                BandEnd::kEndOfFile,
                {"Mark 2 7 0 0", "Put 2x0", "Put 2x0"}},
        EndCase{"boundaryFirstFlag7",
                Records({{2, 1, 2, -1, 7}, {2, 2, 2, 1}}),
                BandEnd::kEndOfFile,
                {"Mark 2 7 0 1", "Put 2x1 1 1", "Put 2x2 1 1 1 1"}},
        EndCase{"boundaryCountsTowardPosition",
                Records({{2, 1, 1, 0},
                         {2, 1, 1, 1},
                         {2, 1, 1, 2},
                         {2, 1, 1, 3},
                         {2, 1, 1, 4},
                         {2, 2, 1, -1, 0},
                         {2, 1, 1, 6}}),
                BandEnd::kEndOfFile,
                {"Mark 2 7 0 0", "Put 2x1 1 1", "Put 2x1 1 1", "Put 2x1 1 1", "Put 2x1 1 1",
                 "Put 2x1 1 1", "Mark 2 12 0 0", "Put 2x2 1 1 1 1", "Put 2x1 1 1"}},
        EndCase{"alternatingScanCounts",
                Records({{2, 1, 1, 0}, {2, 3, 3, 1}, {2, 1, 1, 2}, {2, 3, 3, 3}}),
                BandEnd::kEndOfFile,
                {"Mark 2 7 0 0", "Put 2x1 1 1", "Put 2x3 1 1 1 1 1 1", "Put 2x1 1 1",
                 "Put 2x3 1 1 1 1 1 1"}}),
    [](const auto& tc) { return std::string(tc.param.name); });

TEST_F(BandStage, ConversionOfTheWordsReachesTheHost) {
  source.files["x.RTS5"] = Records({{1, 1, 1, 0, 0, static_cast<std::int32_t>(0xFF800000u)}});
  Run(1, 0, "x.mtb");
  EXPECT_EQ(g_calls[1], "Put 1x1 -8"); // -10000.0 / 1250
}

TEST_F(BandStage, Band1SecondRecordBoundaryWithFlag0) {
  source.files["x.RTS5"] = Records({{2, 1, 1, 0}, {2, 3, 1, -1, 0}});
  Run(2, 50, "x.mtb");
  EXPECT_EQ(std::vector<std::string>(g_calls.begin(), g_calls.begin() + 4),
            (std::vector<std::string>{"Register -> 0", "Put 2x1 1 1", "Mark 1 51 0 0",
                                      "Put 2x3 1 1 1 1 1 1"}));
}

TEST_F(BandStage, RefusedRegistrationEndsTheConversionAtOnce) {
  source.files["x.RTS5"] = Records({{2, 1, 1, 0}, {2, 1, 1, 1}});
  source.files["x.RTS4"] = Records({{2, 1, 1, 0}});
  g_registerAnswers = {1};
  const BandStageReport report = Run(2, 0, "x.mtb");
  EXPECT_EQ(g_calls, (std::vector<std::string>{"Register -> 1"}));
  EXPECT_TRUE(report.refused);
  EXPECT_EQ(report.bands[0].end, BandEnd::kRegistrationRefused);
  EXPECT_EQ(report.bands[1].end, BandEnd::kNotRead);
  EXPECT_EQ(source.opened.size(), 1u);
  EXPECT_EQ(TrimmedLength(outputName), 0u);
}

TEST_F(BandStage, Band1WithoutARecordNeverRegisters) {
  source.files["x.RTS5"] = Records({{2, 1, 1, 3}});
  source.files["x.RTS4"] = Records({{2, 1, 1, 0}});
  const BandStageReport report = Run(2, 0, "x.mtb");
  EXPECT_FALSE(report.registered);
  EXPECT_EQ(g_calls.front(), "Mark 2 0 0 0");
  EXPECT_EQ(TrimmedLength(outputName), 0u);
}

TEST_F(BandStage, ReplyForms) {
  struct Case {
    const char* name;
    std::string reply;
    bool writes;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"plain", std::string("abc\0zzz", 7), true, "abc"},
      {"noNul", std::string(512, 'N'), true, std::string(512, 'N')},
      {"leadingNul", std::string("\0abc", 4), true, ""},
      {"trailingBlanks", std::string("ab  \0", 5), true, "ab"},
      {"writesNothing", "", false, ""}, // even after an earlier recording was named
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_reply = std::string("previous", 9);
    g_replyWrites = true;
    source.files["x.RTS5"] = Records({{1, 1, 1, 0}});
    Run(1, 0, "x.mtb");
    ASSERT_EQ(Trim(outputName), "previous");
    g_reply = c.reply;
    g_replyWrites = c.writes;
    Blank(outputName);
    Run(1, 0, "x.mtb");
    EXPECT_EQ(Trim(outputName), c.expected);
  }
}

TEST_F(BandStage, NullHostSlots) {
  source.files["x.RTS5"] = Records({{1, 1, 1, 0}});
  source.files["x.RTS4"] = Records({{1, 1, 1, 0}});
  void* table[19] = {};
  table[kSlotRegisterSeries - 1] = reinterpret_cast<void*>(&RegisterSeries);
  ASSERT_EQ(host.Bind(1, table, 19), 0);
  EXPECT_TRUE(Run(1, 0, "x.mtb").registered); // no PutSamples, no MarkSegment: nothing to call
  EXPECT_EQ(g_calls, (std::vector<std::string>{"Register -> 0"}));

  table[kSlotRegisterSeries - 1] = nullptr;
  table[kSlotMarkSegment - 1] = reinterpret_cast<void*>(&MarkSegment);
  ASSERT_EQ(host.Bind(1, table, 19), 0);
  g_calls.clear();
  const BandStageReport report = Run(1, 0, "x.mtb");
  EXPECT_TRUE(report.refused) << "a missing RegisterSeries counts as a refusal";
  EXPECT_TRUE(g_calls.empty());
}

TEST_F(BandStage, NameWithoutDotOpensTheRecordingPathForEveryBand) {
  Run(1, 0, "D:\\ab\\noext");
  EXPECT_EQ(source.opened, std::vector<std::string>(5, "D:\\ab\\noext"));
  source.opened.clear();
  Run(1, 0, "X:\\a.b\\c.d.mtb");
  EXPECT_EQ(source.opened.front(), "X:\\a.b\\c.d.RTS5");
  EXPECT_EQ(source.opened.back(), "X:\\a.b\\c.d.RTS1");
}

TEST_F(BandStage, ChannelCountZeroOpensNothing) {
  Run(0, 0, "x.mtb");
  EXPECT_TRUE(source.opened.empty());
  EXPECT_TRUE(g_calls.empty());
}

// Every read of a clean recording fails in turn: each run delivers exactly the clean run's calls
// up to the failed record, ends that band with a read error, and reads the later bands whole.
TEST_F(BandStage, ReadFailureAtEveryPosition) {
  source.files["x.RTS5"] = Records({{2, 2, 2, 0}, {2, 1, 2, -1, 1}, {2, 2, 2, 2}});
  source.files["x.RTS3"] = Records({{2, 2, 2, 0}, {2, 2, 2, 1}});
  Run(2, 0, "x.mtb");
  const std::vector<std::string> clean = g_calls;
  const int totalReads = source.reads;
  for (int n = 1; n <= totalReads; ++n) {
    SCOPED_TRACE(n);
    g_calls.clear();
    source.reads = 0;
    source.failRead = n;
    const BandStageReport report = Run(2, 0, "x.mtb");
    int failedBand = 0;
    for (int b = 0; b < 5; ++b) {
      if (report.bands[b].end == BandEnd::kReadError) failedBand = b + 1;
    }
    ASSERT_NE(failedBand, 0);
    if (failedBand == 1 && report.bands[0].delivered == 0) {
      EXPECT_FALSE(report.registered);
      continue;
    }
    // Calls before the failed record match the clean run; the bands after it are complete.
    std::size_t common = 0;
    while (common < g_calls.size() && common < clean.size() && g_calls[common] == clean[common])
      ++common;
    EXPECT_GT(common, 0u);
    EXPECT_EQ(std::vector<std::string>(g_calls.end() - 2, g_calls.end()),
              std::vector<std::string>(clean.end() - 2, clean.end()));
  }
  source.failRead = 0;
}

TEST_F(BandStage, SampleBlockSurvivesRecordingsWhileRawBlockStartsAfresh) {
  source.files["x.RTS5"] = Records({{2, 3, 3, 0}});
  Run(2, 0, "x.mtb");
  // Bands 2..5 were missing: their zero blocks left SampleBlock at (2, 2).
  EXPECT_EQ(arrays.samples.channels, 2);
  EXPECT_EQ(arrays.samples.scans, 2);
  ZeroSampleBlock(arrays, 4);
  EXPECT_EQ(arrays.samples.Count(), 8u);
  for (int i = 0; i < 8; ++i)
    EXPECT_EQ(std::bit_cast<std::uint32_t>(arrays.samples.data[i]), 0u);
  ReleaseSampleArrays(arrays);
  EXPECT_FALSE(arrays.raw.held);
  EXPECT_FALSE(arrays.samples.held);
  ReleaseSampleArrays(arrays);
  EXPECT_TRUE(FitRawBlock(arrays, 3, -4));
  EXPECT_EQ(arrays.raw.scans, 0);
  EXPECT_TRUE(ConvertRawBlock(arrays));
  EXPECT_EQ(arrays.samples.channels, 3);
  EXPECT_EQ(arrays.samples.scans, 0);
}

} // namespace
} // namespace pyx
