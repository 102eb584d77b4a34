// The band stage on in-memory band files: the record loop's checks and host calls, the ends of
// a band and where they lie, registration answers; and the read-ahead held to reading record by
// record: reads failing at every position, every cut and every changed header byte, and files
// that change while they are read.
#include "bands/band_stage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "bands/band_record_header.h"
#include "bands/sample_conversion.h"
#include "bytes/little_endian.h"
#include "contract/host_table.h"
#include "tests/support/memory_byte_source.h"

namespace pyx {
namespace {

// ---- host ----------------------------------------------------------------------------------
std::vector<std::string> g_calls;
std::vector<std::uint64_t> g_digests; // of every block's float bits, in delivery order
std::vector<std::int32_t> g_registerAnswers;
std::string g_reply; // written with its NUL when accepted
bool g_replyWrites = true;
bool g_valuesInLines = true;      // Put lines list every value / 1250
std::function<void()> g_afterPut; // runs after every PutSamples

std::uint64_t Digest(const float* s, std::size_t count) {
  std::uint64_t h = 1469598103934665603ull;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(s[i]);
    for (int b = 0; b < 4; ++b) {
      h ^= (bits >> (8 * b)) & 0xFF;
      h *= 1099511628211ull;
    }
  }
  return h;
}

std::int32_t PutSamples(const float* s, std::int32_t c, std::int32_t n) {
  std::string line = "Put " + std::to_string(c) + "x" + std::to_string(n);
  if (g_valuesInLines) {
    for (std::int32_t i = 0; i < c * n; ++i)
      line += " " + std::to_string(static_cast<int>(s[i] / 1250.0f));
  }
  g_calls.push_back(line);
  g_digests.push_back(Digest(s, static_cast<std::size_t>(c) * static_cast<std::size_t>(n)));
  if (g_afterPut) g_afterPut();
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
  if (answer == 0 && g_replyWrites) std::copy(g_reply.begin(), g_reply.end(), reply);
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

class BandStage : public testing::Test {
protected:
  void SetUp() override {
    g_calls.clear();
    g_digests.clear();
    g_registerAnswers.clear();
    g_reply = std::string("S01\0", 4);
    g_replyWrites = true;
    g_valuesInLines = true;
    g_afterPut = nullptr;
    ASSERT_EQ(BindHost(host, {.putSamples = &PutSamples,
                              .registerSeries = &RegisterSeries,
                              .markSegment = &MarkSegment}),
              0);
  }

  BandStageReport Run(std::int32_t channels = 2, std::int32_t start = 1000,
                      std::string_view path = "D:\\mt\\S01.mtb") {
    const std::string sourcePath = std::string(path) + std::string(512, ' ');
    BandStageContext c{host, arrays, registration, header, outputName, *byteSource, readAhead};
    return RunBandStage(c, sourcePath, channels, start);
  }

  void TearDown() override {
    EXPECT_FALSE(source.IsOpen()) << "a band file is left open";
    EXPECT_EQ(source.misuse, std::vector<std::string>{});
    g_afterPut = nullptr;
  }

  PYX_HOST host;
  SampleArrays arrays;
  ReadAheadBuffer readAhead;
  Registration registration;
  std::uint8_t header[2048] = {};
  FixedText outputName{512};
  test::MemoryByteSource source;
  ByteSource* byteSource = &source;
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
  // The fourth record, at 88 + 88 + 72 bytes, says recordIndex 2 where 3 is due.
  EXPECT_EQ(report.bands[0].endRecord, 4);
  EXPECT_EQ(report.bands[0].endOffset, 248u);
  EXPECT_EQ(report.bands[0].consumed, 248u);
  EXPECT_EQ(report.bands[0].found, 2);
  EXPECT_EQ(report.bands[0].expected, 3);
  EXPECT_EQ(report.bands[0].fileSize, 336u);
  EXPECT_EQ(report.bands[2].endRecord, 0) << "a missing file has no place of its end";
  EXPECT_EQ(report.bands[2].fileSize, 0u);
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
  std::int64_t endRecord;         // where band 2 ended: the record's number ...
  std::uint64_t endOffset;        // ... and the offset of its header
  std::int64_t found = 0;         // the values of the check that ended it
  std::int64_t expected = 0;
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
  const BandReport& b = report.bands[1];
  EXPECT_EQ(b.end, c.end) << ToString(b.end);
  EXPECT_EQ(b.delivered, c.endRecord - 1);
  EXPECT_EQ(b.endRecord, c.endRecord);
  EXPECT_EQ(b.endOffset, c.endOffset);
  EXPECT_EQ(b.consumed, c.endOffset);
  EXPECT_EQ(b.found, c.found);
  EXPECT_EQ(b.expected, c.expected);
  EXPECT_EQ(b.fileSize, c.band2.size());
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

const std::string kGood = Records({{2, 2, 2, 0}}); // 64 + 16 bytes
const std::string kHuge = HeaderOnly({2, 0, 0, 1}, 0x7FFFFFFF) + std::string(4096, '\0');

INSTANTIATE_TEST_SUITE_P(
    BandStage, BandEndTest,
    testing::Values(EndCase{"empty", "", BandEnd::kEndOfFile, {}, 1, 0},
                    EndCase{"insideHeader",
                            kGood + Records({{2, 2, 2, 1}}).substr(0, 30),
                            BandEnd::kShortHeader,
                            {"Mark 2 7 0 0", "Put 2x2 1 1 1 1"},
                            2,
                            80,
                            30,
                            64},
                    // The block is checked against what is left of the file before it is read.
                    EndCase{"insideBlock",
                            kGood + Records({{2, 2, 2, 1}}).substr(0, 64 + 10),
                            BandEnd::kBlockBeyondFile,
                            {"Mark 2 7 0 0", "Put 2x2 1 1 1 1"},
                            2,
                            80,
                            16,
                            10},
                    EndCase{"regularFirstWithIndex1",
                            Records({{2, 2, 2, 1}}),
                            BandEnd::kSequenceMismatch,
                            {},
                            1,
                            0,
                            1,
                            0},
                    EndCase{"boundaryWithIndex0",
                            Records({{2, 1, 2, 0}}),
                            BandEnd::kSequenceMismatch,
                            {},
                            1,
                            0,
                            0,
                            -1},
                    EndCase{"channelCount200",
                            Records({{200, 1, 1, 0}}),
                            BandEnd::kChannelMismatch,
                            {},
                            1,
                            0,
                            -56,
                            2},
                    EndCase{"channelMismatchLater",
                            kGood + Records({{3, 1, 1, 1}}),
                            BandEnd::kChannelMismatch,
                            {"Mark 2 7 0 0", "Put 2x2 1 1 1 1"},
                            2,
                            80,
                            3,
                            2},
                    EndCase{"hugeScanCount",
                            kGood + kHuge,
                            BandEnd::kBlockBeyondFile,
                            {"Mark 2 7 0 0", "Put 2x2 1 1 1 1"},
                            2,
                            80,
                            std::int64_t{2} * 0x7FFFFFFF * 4,
                            4096},
                    EndCase{"zeroScans",
                            Records({{2, 0, 0, 0}, {2, -5, -5, 1}}),
                            BandEnd::kEndOfFile,
                            {"Mark 2 7 0 0", "Put 2x0", "Put 2x0"},
                            3,
                            128},
                    EndCase{"boundaryFirstFlag7",
                            Records({{2, 1, 2, -1, 7}, {2, 2, 2, 1}}),
                            BandEnd::kEndOfFile,
                            {"Mark 2 7 0 1", "Put 2x1 1 1", "Put 2x2 1 1 1 1"},
                            3,
                            152},
                    EndCase{"boundaryCountsTowardPosition",
                            Records({{2, 1, 1, 0},
                                     {2, 1, 1, 1},
                                     {2, 1, 1, 2},
                                     {2, 1, 1, 3},
                                     {2, 1, 1, 4},
                                     {2, 2, 1, -1, 0},
                                     {2, 1, 1, 6}}),
                            BandEnd::kEndOfFile,
                            {"Mark 2 7 0 0", "Put 2x1 1 1", "Put 2x1 1 1", "Put 2x1 1 1",
                             "Put 2x1 1 1", "Put 2x1 1 1", "Mark 2 12 0 0", "Put 2x2 1 1 1 1",
                             "Put 2x1 1 1"},
                            8,
                            512},
                    EndCase{"alternatingScanCounts",
                            Records({{2, 1, 1, 0}, {2, 3, 3, 1}, {2, 1, 1, 2}, {2, 3, 3, 3}}),
                            BandEnd::kEndOfFile,
                            {"Mark 2 7 0 0", "Put 2x1 1 1", "Put 2x3 1 1 1 1 1 1", "Put 2x1 1 1",
                             "Put 2x3 1 1 1 1 1 1"},
                            5,
                            320}),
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
    g_reply = std::string("previous\0", 9);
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
  ASSERT_EQ(BindHost(host, {.registerSeries = &RegisterSeries}), 0);
  EXPECT_TRUE(Run(1, 0, "x.mtb").registered); // no PutSamples, no MarkSegment: nothing to call
  EXPECT_EQ(g_calls, (std::vector<std::string>{"Register -> 0"}));

  ASSERT_EQ(BindHost(host, {.markSegment = &MarkSegment}), 0);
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

// ---- the read-ahead held to reading record by record -----------------------------------------

// Read-ahead capacities under test: none (exact reads), smaller than a header, smaller than most
// blocks, a page, and the production one.
const std::size_t kCapacities[] = {0, 48, 100, 1000, 4096, ReadAheadBuffer::kDefaultCapacity};

std::string Describe(const BandReport& r) {
  std::ostringstream o;
  o << ToString(r.end) << ", delivered " << r.delivered << ", ended at record " << r.endRecord
    << " (offset " << r.endOffset << "), found " << r.found << " expected " << r.expected
    << ", file " << r.fileSize << " bytes, " << r.consumed << " consumed";
  return o.str();
}

// Everything the host and a diagnostic see of one run of a band stage.
struct Outcome {
  std::vector<std::string> calls;
  std::vector<std::uint64_t> digests;
  std::vector<std::string> bands; // Describe() of each band's report
  bool registered = false;
  bool refused = false;
  bool operator==(const Outcome&) const = default;
};

void PrintTo(const Outcome& o, std::ostream* os) {
  *os << (o.registered ? "registered" : "not registered") << (o.refused ? ", refused" : "");
  for (const std::string& b : o.bands)
    *os << "\n  " << b;
  for (std::size_t i = 0; i < o.calls.size(); ++i)
    *os << "\n  " << o.calls[i];
  *os << "\n  block digests:";
  for (const std::uint64_t d : o.digests)
    *os << " " << std::hex << d << std::dec;
}

Outcome Take(const std::array<BandReport, 5>& bands, bool registered, bool refused) {
  Outcome o{g_calls, g_digests, {}, registered, refused};
  for (const BandReport& b : bands)
    o.bands.push_back(Describe(b));
  g_calls.clear();
  g_digests.clear();
  return o;
}

// A record-by-record reader written from the record rules alone, for comparison: each header and
// each data block with a read of its own size straight from the source, nothing kept between
// reads. It makes the same host calls as the band stage should.
Outcome ReadRecordByRecord(ByteSource& source, const std::string& base, std::int32_t n,
                           std::int32_t t) {
  std::array<BandReport, 5> bands{};
  bool registered = false;
  bool refused = false;
  const double rates[5] = {15.0, 150.0, 2400.0, 24000.0, 192000.0};
  char reply[512] = {};
  std::uint8_t seriesHeader[2048] = {};
  for (int digit = 5; digit >= 1 && !refused; --digit) {
    const int band = 6 - digit;
    BandReport& rep = bands[band - 1];
    if (!source.Open(base + "RTS" + static_cast<char>('0' + digit))) {
      rep.end = BandEnd::kFileMissing;
      MarkSegment(band, t, 0, 0);
      const std::vector<float> zeros(static_cast<std::size_t>(n) * 2, 0.0f);
      PutSamples(zeros.data(), n, 2);
      continue;
    }
    rep.fileSize = source.Size();
    std::uint64_t pos = 0;
    const auto end = [&](BandEnd e, std::int64_t found = 0, std::int64_t expected = 0) {
      rep.end = e;
      rep.endRecord = rep.delivered + 1;
      rep.endOffset = pos;
      rep.found = found;
      rep.expected = expected;
    };
    for (std::int32_t r = 0;; ++r) {
      std::uint8_t h[64];
      const ReadResult hr = source.Read(h, sizeof h);
      if (hr.error) {
        end(BandEnd::kReadError);
        break;
      }
      if (hr.bytes < sizeof h) {
        if (hr.bytes == 0)
          end(BandEnd::kEndOfFile);
        else
          end(BandEnd::kShortHeader, static_cast<std::int64_t>(hr.bytes), 64);
        break;
      }
      const std::int32_t channels = static_cast<std::int8_t>(h[16]);
      const auto scans = static_cast<std::int32_t>(GetLE32(h + 20));
      const auto index = static_cast<std::int32_t>(GetLE32(h + 28));
      const auto flag = static_cast<std::int32_t>(GetLE32(h + 32));
      const auto nominal = static_cast<std::int32_t>(GetLE32(h + 40));
      const bool regular = nominal == scans;
      const std::int32_t want = regular ? r : -1;
      if (index != want) {
        end(BandEnd::kSequenceMismatch, index, want);
        break;
      }
      if (channels != n) {
        end(BandEnd::kChannelMismatch, channels, n);
        break;
      }
      const std::int32_t s = std::max(scans, 0);
      const std::uint64_t bytes = static_cast<std::uint64_t>(n) * static_cast<std::uint64_t>(s) * 4;
      const std::uint64_t left = rep.fileSize > pos + 64 ? rep.fileSize - pos - 64 : 0;
      if (bytes > left) {
        end(BandEnd::kBlockBeyondFile, static_cast<std::int64_t>(bytes),
            static_cast<std::int64_t>(left));
        break;
      }
      std::vector<std::uint8_t> block(static_cast<std::size_t>(bytes));
      if (bytes > 0) {
        const ReadResult br = source.Read(block.data(), block.size());
        if (br.error) {
          end(BandEnd::kReadError);
          break;
        }
        if (br.bytes < block.size()) {
          end(BandEnd::kShortBlock, static_cast<std::int64_t>(br.bytes),
              static_cast<std::int64_t>(bytes));
          break;
        }
      }
      const bool first = r == 0 && digit == 5;
      if (first) {
        if (RegisterSeries(seriesHeader, reply, 5, rates, "15  150 240024K 192K") != 0) {
          refused = true;
          end(BandEnd::kRegistrationRefused);
          break;
        }
        registered = true;
      } else if (r == 0 && regular) {
        MarkSegment(band, t, 0, 0);
      }
      std::vector<float> values(block.size() / 4);
      for (std::size_t i = 0; i < values.size(); ++i) {
        const auto v = static_cast<std::int32_t>(GetLE32(block.data() + 4 * i) << 8);
        values[i] = static_cast<float>(v) * std::bit_cast<float>(0x369C4000u);
      }
      if (!regular && !first) {
        MarkSegment(band,
                    static_cast<std::int32_t>(static_cast<std::uint32_t>(t) +
                                              static_cast<std::uint32_t>(r)),
                    0, flag != 0 ? 1 : 0);
      }
      PutSamples(values.data(), n, s);
      ++rep.delivered;
      pos += 64 + bytes;
      rep.consumed = pos;
    }
    source.Close();
  }
  return Take(bands, registered, refused);
}

// The host calls that the record rules give one record of a band (N channels, every word
// 0x100000 so that every value prints as 1).
std::vector<std::string> RecordCalls(int band, std::int32_t r, std::int32_t n, std::int32_t t,
                                     std::int32_t scans, std::int32_t nominal, std::int32_t flag) {
  std::vector<std::string> calls;
  const bool regular = scans == nominal;
  if (band == 1 && r == 0)
    calls.push_back("Register -> 0");
  else if (r == 0 && regular)
    calls.push_back("Mark " + std::to_string(band) + " " + std::to_string(t) + " 0 0");
  if (!regular && !(band == 1 && r == 0)) {
    calls.push_back("Mark " + std::to_string(band) + " " + std::to_string(t + r) + " 0 " +
                    (flag != 0 ? "1" : "0"));
  }
  std::string put = "Put " + std::to_string(n) + "x" + std::to_string(std::max(scans, 0));
  for (std::int32_t i = 0; i < n * std::max(scans, 0); ++i)
    put += " 1";
  calls.push_back(put);
  return calls;
}

// A recording of band files by digit with the host calls of each record, so that the calls of any
// prefix of records can be put together.
struct Layout {
  std::int32_t n = 2;
  std::int32_t t = 1000;
  std::map<int, std::vector<Rec>> bands; // by digit; digits absent here are missing files

  std::string File(int digit) const { return Records(bands.at(digit)); }
  // Offset of record r's header in the file of `digit`.
  std::uint64_t Start(int digit, std::size_t r) const {
    return Records({bands.at(digit).begin(), bands.at(digit).begin() + r}).size();
  }
  void Load(test::MemoryByteSource& source) const {
    for (const auto& [digit, recs] : bands)
      source.files["x.RTS" + std::to_string(digit)] = Records(recs);
  }
  // The calls when band `cutDigit` delivers only its first `kept` records (every other band
  // whole), with `changed` in place of the calls of record `changedRecord` of that band.
  std::vector<std::string> Calls(int cutDigit = 0, std::size_t kept = 0,
                                 std::size_t changedRecord = SIZE_MAX,
                                 const std::vector<std::string>& changed = {}) const {
    std::vector<std::string> calls;
    for (int digit = 5; digit >= 1; --digit) {
      const int band = 6 - digit;
      const auto it = bands.find(digit);
      if (it == bands.end()) {
        calls.push_back("Mark " + std::to_string(band) + " " + std::to_string(t) + " 0 0");
        std::string zeros = "Put " + std::to_string(n) + "x2";
        for (int i = 0; i < 2 * n; ++i)
          zeros += " 0";
        calls.push_back(zeros);
        continue;
      }
      const std::size_t count = digit == cutDigit ? kept : it->second.size();
      for (std::size_t r = 0; r < count; ++r) {
        const Rec& rec = it->second[r];
        if (digit == cutDigit && r == changedRecord) {
          calls.insert(calls.end(), changed.begin(), changed.end());
          continue;
        }
        for (const std::string& c : RecordCalls(band, static_cast<std::int32_t>(r), n, t, rec.scans,
                                                rec.nominal, rec.flag))
          calls.push_back(c);
      }
    }
    return calls;
  }
};

// Two bands, a boundary record and a zero-scan record among a few records each.
Layout SmallLayout() {
  Layout l;
  l.bands[5] = {{2, 3, 3, 0}, {2, 2, 3, -1, 1}, {2, 3, 3, 2}};
  l.bands[4] = {{2, 1, 1, 0}, {2, 0, 0, 1}, {2, 2, 1, -1, 0}, {2, 4, 4, 3}};
  return l;
}

// Every read that a record-by-record reader makes fails in turn, as the Nth read call: without
// read-ahead the stage makes exactly those calls, and each run delivers the records before the
// failed read, ends that band with a read error there, and reads every later band whole.
TEST_F(BandStage, ReadFailureAtEveryCallOfExactReads) {
  Layout l;
  l.bands[5] = {{2, 2, 2, 0}, {2, 1, 2, -1, 1}, {2, 2, 2, 2}};
  l.bands[3] = {{2, 2, 2, 0}, {2, 2, 2, 1}};
  l.Load(source);
  readAhead.SetCapacity(0);
  // The reads in order: header and block of each record, then the header read at the end.
  struct Read {
    int digit;
    std::size_t record;
  };
  std::vector<Read> reads;
  for (const int digit : {5, 3}) {
    for (std::size_t r = 0; r < l.bands[digit].size(); ++r) {
      reads.push_back({digit, r});
      reads.push_back({digit, r});
    }
    reads.push_back({digit, l.bands[digit].size()});
  }
  for (std::size_t k = 0; k < reads.size(); ++k) {
    SCOPED_TRACE("read " + std::to_string(k + 1));
    source.failingCall = static_cast<int>(k + 1);
    source.readCalls = 0;
    const BandStageReport report = Run(2, 1000, "x.mtb");
    const Read& failed = reads[k];
    EXPECT_EQ(g_calls, l.Calls(failed.digit, failed.record));
    g_calls.clear();
    for (int b = 0; b < 5; ++b) {
      const int digit = 5 - b;
      const BandReport& band = report.bands[b];
      if (!l.bands.count(digit)) {
        EXPECT_EQ(band.end, BandEnd::kFileMissing);
        continue;
      }
      const bool failing = digit == failed.digit;
      EXPECT_EQ(band.end, failing ? BandEnd::kReadError : BandEnd::kEndOfFile) << "band " << b + 1;
      const std::size_t delivered = failing ? failed.record : l.bands[digit].size();
      EXPECT_EQ(band.delivered, static_cast<std::int32_t>(delivered)) << "band " << b + 1;
      EXPECT_EQ(band.endOffset, l.Start(digit, delivered)) << "band " << b + 1;
    }
    EXPECT_EQ(report.registered, !(failed.digit == 5 && failed.record == 0));
  }
}

// An unreadable byte in every read of a record-by-record reader (its first and its last byte),
// for every read-ahead capacity and both ways a read can fail: the same host calls and band ends
// as that reader gives, worked out here from the records.
TEST_F(BandStage, UnreadableByteInEveryRecordForEveryCapacity) {
  Layout l;
  l.bands[5] = {{2, 2, 2, 0}, {2, 1, 2, -1, 1}, {2, 2, 2, 2}, {2, 0, 0, 3}, {2, 9, 9, 4}};
  l.bands[3] = {{2, 2, 2, 0}, {2, 40, 40, 1}, {2, 2, 2, 2}};
  l.Load(source);
  for (const std::size_t capacity : kCapacities) {
    readAhead.SetCapacity(capacity);
    for (const int digit : {5, 3}) {
      const std::vector<Rec>& recs = l.bands[digit];
      for (std::size_t r = 0; r < recs.size(); ++r) {
        const std::uint64_t start = l.Start(digit, r);
        const std::uint64_t end = l.Start(digit, r + 1);
        for (const std::uint64_t at : {start, start + 63, start + 64, end - 1}) {
          if (at >= end) continue; // a zero-scan record has no block byte
          for (const bool bytesBefore : {false, true}) {
            SCOPED_TRACE("capacity " + std::to_string(capacity) + ", digit " +
                         std::to_string(digit) + ", byte " + std::to_string(at) +
                         (bytesBefore ? ", bytes before it first" : ""));
            source.unreadable = {{"x.RTS" + std::to_string(digit), at, bytesBefore}};
            const BandStageReport report = Run(2, 1000, "x.mtb");
            EXPECT_EQ(g_calls, l.Calls(digit, r));
            g_calls.clear();
            const BandReport& band = report.bands[6 - digit - 1];
            EXPECT_EQ(band.end, BandEnd::kReadError);
            EXPECT_EQ(band.delivered, static_cast<std::int32_t>(r));
            EXPECT_EQ(band.endOffset, start);
            const BandReport& other = report.bands[digit == 5 ? 2 : 0];
            EXPECT_EQ(other.end, BandEnd::kEndOfFile);
          }
        }
      }
    }
  }
}

// Band files of every kind of record, for the comparisons with the record-by-record reader: a
// few pages long, blocks larger than the smaller capacities, zero-scan and boundary records,
// and a file cut inside a block.
Layout ComparisonLayout() {
  Layout l;
  l.n = 3;
  l.t = 5000;
  std::vector<Rec>& b1 = l.bands[5];
  for (int r = 0; r < 14; ++r)
    b1.push_back({3, 40, 40, r});
  b1.push_back({3, 7, 40, -1, 1});
  for (int r = 15; r < 24; ++r)
    b1.push_back({3, 40, 40, r});
  std::vector<Rec>& b2 = l.bands[4];
  b2.push_back({3, 5, 6, -1, 0});
  b2.push_back({3, 0, 0, 1});
  b2.push_back({3, 2000, 2000, 2}); // 24,000 bytes
  b2.push_back({3, 1, 1, 3});
  b2.push_back({3, 400, 3, -1, 9});
  for (int r = 5; r < 12; ++r)
    b2.push_back({3, 90 + r, 90 + r, r});
  std::vector<Rec>& b4 = l.bands[2];
  for (int r = 0; r < 30; ++r)
    b4.push_back({3, 150, 150, r, 0, 0x00FFFFFF - r});
  return l;
}

// The offsets where a read fails in the comparisons: every record edge (first and last byte of
// each header and block), every page edge, and random offsets.
std::vector<std::uint64_t> FaultOffsets(const std::string& file, std::mt19937& random) {
  std::vector<std::uint64_t> at;
  std::size_t pos = 0;
  while (pos + 64 <= file.size()) {
    const auto scans = static_cast<std::int32_t>(
        GetLE32(reinterpret_cast<const std::uint8_t*>(file.data()) + pos + 20));
    const std::uint64_t block =
        static_cast<std::uint64_t>(static_cast<std::int8_t>(file[pos + 16])) * std::max(scans, 0) *
        4;
    for (const std::uint64_t a : {pos, pos + 63, pos + 64, pos + 63 + block})
      at.push_back(a);
    pos += 64 + static_cast<std::size_t>(block);
  }
  for (std::uint64_t page = 4096; page <= file.size(); page += 4096) {
    at.push_back(page - 1);
    at.push_back(page);
  }
  std::uniform_int_distribution<std::uint64_t> anywhere(0, file.size() - 1);
  for (int i = 0; i < 16; ++i)
    at.push_back(anywhere(random));
  std::sort(at.begin(), at.end());
  at.erase(std::unique(at.begin(), at.end()), at.end());
  while (!at.empty() && at.back() >= file.size())
    at.pop_back();
  return at;
}

// The stage against the record-by-record reader with reads failing at every record edge, every
// page edge and random offsets, for every capacity and both ways a read fails: host calls, every
// float and every band's report the same.
TEST_F(BandStage, SameAsRecordByRecordReadingWhereverAReadFails) {
  Layout l = ComparisonLayout();
  l.Load(source);
  std::string& cut = source.files["x.RTS2"];
  cut.resize(cut.size() - 1000); // ends inside a block
  g_valuesInLines = false;
  std::mt19937 random(20240611);
  int runs = 0;
  for (const auto& [name, bytes] : std::map<std::string, std::string>(source.files)) {
    for (const std::uint64_t at : FaultOffsets(bytes, random)) {
      for (const bool bytesBefore : {false, true}) {
        source.unreadable = {{name, at, bytesBefore}};
        const Outcome reference = ReadRecordByRecord(source, "x.", l.n, l.t);
        for (const std::size_t capacity : kCapacities) {
          SCOPED_TRACE(name + " unreadable at " + std::to_string(at) +
                       (bytesBefore ? " (bytes before it first)" : "") + ", capacity " +
                       std::to_string(capacity));
          readAhead.SetCapacity(capacity);
          const BandStageReport report = Run(l.n, l.t, "x.mtb");
          ASSERT_EQ(Take(report.bands, report.registered, report.refused), reference);
          ++runs;
        }
      }
    }
  }
  EXPECT_GT(runs, 1000);
}

// A move of the read position that fails after a failed read-ahead ends the band as a read error
// there: nothing is read from an unknown position.
TEST_F(BandStage, FailedMoveAfterAFailedReadAheadEndsTheBand) {
  Layout l = ComparisonLayout();
  l.Load(source);
  const std::uint64_t at = l.Start(5, 10) + 70;
  for (const bool bytesBefore : {false, true}) {
    SCOPED_TRACE(bytesBefore);
    source.unreadable = {{"x.RTS5", at, bytesBefore}};
    source.seeksFail = true;
    readAhead.SetCapacity(ReadAheadBuffer::kDefaultCapacity);
    const BandStageReport report = Run(l.n, l.t, "x.mtb");
    EXPECT_EQ(report.bands[0].end, BandEnd::kReadError);
    // Handing over the bytes before the bad one brings the records before it; failing at once
    // brings none, since nothing may be read from where the failed read left the file.
    EXPECT_EQ(report.bands[0].delivered, bytesBefore ? 10 : 0);
    EXPECT_EQ(report.bands[1].end, BandEnd::kEndOfFile);
    g_calls.clear();
  }
}

// Every cut of each band file, for every capacity, delivers exactly the complete records before
// the cut and ends the band where the cut lies, with the values of the check that ended it.
TEST_F(BandStage, CutAtEveryByteDeliversTheCompleteRecordsBeforeIt) {
  const Layout l = SmallLayout();
  for (const std::size_t capacity : kCapacities) {
    readAhead.SetCapacity(capacity);
    for (const int digit : {5, 4}) {
      const std::string whole = l.File(digit);
      for (std::size_t cut = 0; cut <= whole.size(); ++cut) {
        SCOPED_TRACE("capacity " + std::to_string(capacity) + ", digit " + std::to_string(digit) +
                     ", cut at " + std::to_string(cut));
        l.Load(source);
        source.files["x.RTS" + std::to_string(digit)] = whole.substr(0, cut);
        std::size_t kept = 0;
        while (kept < l.bands.at(digit).size() && l.Start(digit, kept + 1) <= cut)
          ++kept;
        const BandStageReport report = Run(l.n, l.t, "x.mtb");
        EXPECT_EQ(g_calls, l.Calls(digit, kept));
        g_calls.clear();
        const BandReport& band = report.bands[6 - digit - 1];
        const std::uint64_t start = l.Start(digit, kept);
        EXPECT_EQ(band.delivered, static_cast<std::int32_t>(kept));
        EXPECT_EQ(band.endOffset, start);
        EXPECT_EQ(band.fileSize, cut);
        const std::uint64_t into = cut - start;
        if (into == 0) {
          EXPECT_EQ(band.end, BandEnd::kEndOfFile);
        } else if (into < 64) {
          EXPECT_EQ(band.end, BandEnd::kShortHeader);
          EXPECT_EQ(band.found, static_cast<std::int64_t>(into));
          EXPECT_EQ(band.expected, 64);
        } else {
          const Rec& rec = l.bands.at(digit)[kept];
          EXPECT_EQ(band.end, BandEnd::kBlockBeyondFile);
          EXPECT_EQ(band.found, std::int64_t{4} * rec.channels * std::max(rec.scans, 0));
          EXPECT_EQ(band.expected, static_cast<std::int64_t>(into - 64));
        }
      }
    }
  }
}

// Every single-byte change of every record header gives what the record rules predict for the
// field it changes: bytes no reader interprets change nothing; a changed channelCount or
// recordIndex ends the band at that record; a changed scanCount or nominalScanCount that
// reclassifies the record ends the band there (its recordIndex no longer fits), one that keeps a
// boundary record a boundary record changes nothing but, for scanCount, its block, which then ends
// the band when it no longer fits in the file or is compared with the record-by-record reader;
// a changed segmentFlag changes the flag of a boundary record's mark.
TEST_F(BandStage, EverySingleByteChangeOfAHeader) {
  using namespace band_record;
  const Layout l = SmallLayout();
  g_valuesInLines = true;
  int runs = 0;
  for (const int digit : {5, 4}) {
    const int band = 6 - digit;
    const std::vector<Rec>& recs = l.bands.at(digit);
    const std::string whole = l.File(digit);
    for (std::size_t r = 0; r < recs.size(); ++r) {
      const Rec& rec = recs[r];
      const std::uint64_t start = l.Start(digit, r);
      for (std::size_t byte = 0; byte < kHeaderBytes; ++byte) {
        for (int value = 0; value < 256; ++value) {
          std::string changed = whole;
          if (static_cast<std::uint8_t>(changed[start + byte]) == value) continue;
          changed[start + byte] = static_cast<char>(value);
          const auto* h = reinterpret_cast<const std::uint8_t*>(changed.data() + start);
          const std::int32_t channels = static_cast<std::int8_t>(h[kChannelCount]);
          const auto scans = static_cast<std::int32_t>(GetLE32(h + kScanCount));
          const auto index = static_cast<std::int32_t>(GetLE32(h + kRecordIndex));
          const auto flag = static_cast<std::int32_t>(GetLE32(h + kSegmentFlag));
          const auto nominal = static_cast<std::int32_t>(GetLE32(h + kNominalScanCount));
          const std::int32_t want = scans == nominal ? static_cast<std::int32_t>(r) : -1;

          // What the rules predict: the calls and the band's end.
          std::vector<std::string> calls;
          BandEnd end = BandEnd::kEndOfFile;
          std::size_t delivered = recs.size();
          bool compare = false; // the block changed and still fits: read on from there
          if (index != want) {
            end = BandEnd::kSequenceMismatch;
            delivered = r;
          } else if (channels != l.n) {
            end = BandEnd::kChannelMismatch;
            delivered = r;
          } else if (scans != rec.scans) {
            const std::uint64_t block = std::uint64_t{4} * l.n * std::max(scans, 0);
            if (block > whole.size() - start - 64) {
              end = BandEnd::kBlockBeyondFile;
              delivered = r;
            } else {
              compare = true;
            }
          }
          SCOPED_TRACE("digit " + std::to_string(digit) + ", record " + std::to_string(r) +
                       ", byte " + std::to_string(byte) + " = " + std::to_string(value));
          l.Load(source);
          source.files["x.RTS" + std::to_string(digit)] = changed;
          g_digests.clear();
          if (compare) {
            const Outcome reference = ReadRecordByRecord(source, "x.", l.n, l.t);
            const BandStageReport report = Run(l.n, l.t, "x.mtb");
            ASSERT_EQ(Take(report.bands, report.registered, report.refused), reference);
            ++runs;
            continue;
          }
          // A record that stays has its calls rebuilt from the changed fields.
          calls = delivered < recs.size() ? l.Calls(digit, delivered)
                                          : l.Calls(digit, delivered, r,
                                                    RecordCalls(band, static_cast<std::int32_t>(r),
                                                                l.n, l.t, scans, nominal, flag));
          const BandStageReport report = Run(l.n, l.t, "x.mtb");
          ASSERT_EQ(g_calls, calls);
          g_calls.clear();
          const BandReport& got = report.bands[band - 1];
          ASSERT_EQ(got.end, end) << ToString(got.end);
          ASSERT_EQ(got.delivered, static_cast<std::int32_t>(delivered));
          if (end == BandEnd::kSequenceMismatch) {
            ASSERT_EQ(got.found, index);
            ASSERT_EQ(got.expected, want);
          }
          if (end == BandEnd::kChannelMismatch) {
            ASSERT_EQ(got.found, channels);
          }
          ++runs;
        }
      }
    }
  }
  EXPECT_GT(runs, 100000);
}

// A band file changed while it is read: in memory (a host procedure changes the bytes between
// records) and on disk (a real file, truncated or extended through the file system).
class ChangingFile : public BandStage, public testing::WithParamInterface<std::size_t> {
protected:
  // 4 channels x 100 scans: 1,664-byte records, 400 of them.
  static Layout Long() {
    Layout l;
    l.n = 4;
    for (int r = 0; r < 400; ++r)
      l.bands[5].push_back({4, 100, 100, r});
    l.bands[4] = {{4, 1, 1, 0}, {4, 1, 1, 1}};
    return l;
  }
  static constexpr std::uint64_t kRecordBytes = 64 + 1600;
  // The complete records within `bytes`.
  static std::int32_t Within(std::uint64_t bytes) {
    return static_cast<std::int32_t>(std::min<std::uint64_t>(bytes / kRecordBytes, 400));
  }
  // Bytes the read-ahead has read once it has handed out `records` records: whole fills of its
  // capacity from the start of the file.
  static std::uint64_t Buffered(std::size_t capacity, int records) {
    if (capacity == 0) return 0;
    const std::uint64_t needed = records * kRecordBytes;
    return (needed + capacity - 1) / capacity * capacity;
  }
  // Writes the layout's two band files into `dir`, lets `change` alter band 1's file on disk
  // once three blocks have reached the host, and returns the stage's report on those files.
  BandStageReport
  RunChangedOnDisk(const Layout& l, const std::filesystem::path& dir,
                   const std::function<void(const std::filesystem::path&)>& change) {
    const std::filesystem::path band1 = dir / "x.RTS5";
    std::ofstream(band1, std::ios::binary) << l.File(5);
    std::ofstream(dir / "x.RTS4", std::ios::binary) << l.File(4);
    int puts = 0;
    g_afterPut = [&] {
      if (++puts == 3) change(band1);
    };
    FileByteSource files;
    byteSource = &files;
    g_valuesInLines = false;
    const BandStageReport report = Run(l.n, l.t, (dir / "x.mtb").string());
    g_afterPut = nullptr;
    byteSource = &source;
    return report;
  }
  // A folder of its own for the files of one test.
  std::filesystem::path Folder(const char* what) {
    std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                (std::string("pyx_") + what + "_" + std::to_string(::getpid()) +
                                 "_" + std::to_string(GetParam()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
  }
};

TEST_P(ChangingFile, TruncatedOnDiskWhileRead) {
  const std::size_t capacity = GetParam();
  const Layout l = Long();
  readAhead.SetCapacity(capacity);
  const std::filesystem::path dir = Folder("truncated");
  for (const std::uint64_t cutTo :
       {std::uint64_t{0}, kRecordBytes * 12 + 5, kRecordBytes * 200 + 700}) {
    SCOPED_TRACE("cut to " + std::to_string(cutTo));
    const BandStageReport report =
        RunChangedOnDisk(l, dir, [&](const std::filesystem::path& band1) {
          std::filesystem::resize_file(band1, cutTo);
        });
    // The records the read-ahead held before the cut, or those the file still holds after it.
    const std::int32_t expected =
        std::max({Within(cutTo), Within(Buffered(capacity, 3)), std::int32_t{3}});
    const BandReport& b = report.bands[0];
    EXPECT_EQ(b.delivered, expected);
    EXPECT_EQ(b.consumed, expected * kRecordBytes);
    EXPECT_TRUE(b.end == BandEnd::kEndOfFile || b.end == BandEnd::kShortHeader ||
                b.end == BandEnd::kShortBlock)
        << Describe(b);
    EXPECT_EQ(report.bands[1].end, BandEnd::kEndOfFile) << "the next band is read whole";
    EXPECT_EQ(report.bands[1].delivered, 2);
    g_calls.clear();
    g_digests.clear();
  }
  std::filesystem::remove_all(dir);
}

TEST_P(ChangingFile, ExtendedOnDiskWhileRead) {
  // Bytes written after the open are read as a record-by-record reader would read them: a header
  // may be read, but a block must lie within the file as it was at the open, so the first record
  // appended ends the band, unless its block is empty.
  const std::size_t capacity = GetParam();
  const Layout l = Long();
  readAhead.SetCapacity(capacity);
  const std::filesystem::path dir = Folder("extended");
  const BandStageReport report = RunChangedOnDisk(l, dir, [](const std::filesystem::path& band1) {
    std::ofstream(band1, std::ios::binary | std::ios::app)
        << Records({{4, 0, 0, 400}, {4, 100, 100, 401}});
  });
  const BandReport& b = report.bands[0];
  EXPECT_EQ(b.delivered, 401) << Describe(b);
  EXPECT_EQ(b.end, BandEnd::kBlockBeyondFile);
  EXPECT_EQ(b.found, 1600);
  EXPECT_EQ(b.expected, 0);
  EXPECT_EQ(b.fileSize, 400 * kRecordBytes);
  EXPECT_EQ(report.bands[1].delivered, 2);
  std::filesystem::remove_all(dir);
}

TEST_P(ChangingFile, ShrunkAndGrownInMemoryAsARecordByRecordReaderSeesIt) {
  // The same changes made to the bytes the source reads, at every record of the first fill:
  // the stage ends the band as the reader that reads each record when it needs it does, once the
  // bytes it holds are used up.
  const std::size_t capacity = GetParam();
  const Layout l = Long();
  readAhead.SetCapacity(capacity);
  g_valuesInLines = false;
  for (const int at : {1, 5, 30}) {
    for (const bool grow : {false, true}) {
      SCOPED_TRACE(std::to_string(at) + (grow ? " grown" : " shrunk"));
      l.Load(source);
      int puts = 0;
      g_afterPut = [&] {
        if (++puts != at) return;
        std::string& f = source.files["x.RTS5"];
        if (grow)
          f += Records({{4, 0, 0, 400}});
        else
          f.resize(kRecordBytes * 100 + 10);
      };
      const BandStageReport report = Run(l.n, l.t, "x.mtb");
      g_afterPut = nullptr;
      const BandReport& b = report.bands[0];
      if (grow) {
        EXPECT_EQ(b.delivered, 401) << Describe(b);
        EXPECT_EQ(b.end, BandEnd::kEndOfFile);
      } else {
        EXPECT_EQ(b.delivered, std::max(std::int32_t{100}, Within(Buffered(capacity, at))))
            << Describe(b);
      }
      g_calls.clear();
      g_digests.clear();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(BandStage, ChangingFile,
                         testing::Values(std::size_t{0}, std::size_t{4096}, std::size_t{65536},
                                         ReadAheadBuffer::kDefaultCapacity),
                         [](const auto& tc) { return "capacity" + std::to_string(tc.param); });

// Both arrays keep their storage while the extents asked for fit in it, and take new storage
// when they do not; releasing RawBlock gives its storage back.
TEST_F(BandStage, ArraysKeepTheirStorageWhileTheExtentsFit) {
  ASSERT_TRUE(FitRawBlock(arrays, 2, 10));
  const std::int32_t* storage = arrays.raw.data;
  EXPECT_EQ(arrays.raw.capacity, 20u);
  ASSERT_TRUE(FitRawBlock(arrays, 2, 3)); // a boundary record of fewer scans
  EXPECT_EQ(arrays.raw.data, storage);
  EXPECT_EQ(arrays.raw.Count(), 6u);
  for (int i = 0; i < 6; ++i)
    arrays.raw.data[i] = 0x100000 * (i + 1);
  ASSERT_TRUE(FitSampleBlock(arrays));
  ActiveConversionKernel().convert(arrays.raw.data, arrays.samples.data, arrays.raw.Count());
  EXPECT_EQ(arrays.samples.channels, 2);
  EXPECT_EQ(arrays.samples.scans, 3);
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(arrays.samples.data[i], 1250.0f * static_cast<float>(i + 1));
  ASSERT_TRUE(FitRawBlock(arrays, 4, 5)); // 20 words: still fits
  EXPECT_EQ(arrays.raw.data, storage);
  ASSERT_TRUE(FitSampleBlock(arrays)); // 20 values: larger than the 6 it was allocated with
  EXPECT_EQ(arrays.samples.capacity, 20u);
  ASSERT_TRUE(FitRawBlock(arrays, 4, 2));
  ASSERT_TRUE(FitSampleBlock(arrays));
  EXPECT_EQ(arrays.samples.Count(), 8u);
  EXPECT_EQ(arrays.samples.capacity, 20u) << "a smaller block keeps the storage";
  ASSERT_TRUE(FitRawBlock(arrays, 4, 6)); // 24 words: new storage
  EXPECT_EQ(arrays.raw.capacity, 24u);
  EXPECT_EQ(arrays.raw.Count(), 24u);
  ReleaseRawBlock(arrays);
  EXPECT_FALSE(arrays.raw.held);
  EXPECT_EQ(arrays.raw.capacity, 0u);
  EXPECT_EQ(arrays.raw.data, nullptr);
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
  EXPECT_TRUE(FitSampleBlock(arrays));
  EXPECT_EQ(arrays.samples.channels, 3);
  EXPECT_EQ(arrays.samples.scans, 0);
}

} // namespace
} // namespace pyx
