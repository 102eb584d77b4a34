// The synthetic recording generator: record headers byte for byte, damage at exact byte
// positions, the database row as SQLite reads it, the values and digests the host receives, the
// start second, and the host's event lines for small recordings written out by hand.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bytes/little_endian.h"
#include "host/event_format.h"
#include "tools/k7synth/band_stream.h"
#include "tools/k7synth/host_values.h"
#include "tools/k7synth/start_time.h"
#include "tools/k7synth/station_database.h"
#include "tools/k7synth/synth_recording.h"

namespace pyx::k7synth {
namespace {

namespace fs = std::filesystem;

// Builds small recording plans, writes them with WriteRecording and compares the files byte by
// byte, then checks the events that PredictImport and ExpectedEvents derive from the same plans.
// Fixture tests start from SmallPlan, switch on bands with Band, and bend single headers with
// Patch. Bands are addressed by file digit and run from 5 down to 1, so plan.band(5) is the host's
// band 1 and index 0 of the predicted bands. Prediction needs only the plan, so many tests compare
// events without writing a file.
constexpr std::uint32_t kOneStep = 0xFF000001; // value 625 / 2^19, top byte set
// Stops right after the arrow, so a test appends the host's answer: "0" where the import goes on,
// "1" where the registration is refused. It fits only plans that keep station 101, the line name
// L12 and the default start text.
constexpr const char* kRegister1557657000 =
    "RegisterSeries channels=2 start=1557657000 station=101 line=\"Line:L12\" bands=5 "
    "rates=15/150/2400/24000/192000 labels=\"15  150 240024K 192K\" -> ";
// FNV-1a 64 of the value 625 / 2^19 (bytes 00 40 9c 3a) repeated 2, 4 and 6 times, and of 4 and
// 8 values +0.0.
constexpr const char* kOneStepX2 = "fnv1a:92791cd5971301a5";
constexpr const char* kOneStepX4 = "fnv1a:85088185730da025";
constexpr const char* kOneStepX6 = "fnv1a:0468c06028901ea5";
// The block expected for a missing band in a two-channel plan: 2 channels x 2 scans of +0.0.
constexpr const char* kZerosX4 = "fnv1a:88201fb960ff6465";
constexpr const char* kZerosX8 = "fnv1a:0c8210784d8af5a5";

// Header fields replaced at one position.
RecordPatch Patch(std::int64_t position, std::optional<std::int32_t> channelCount,
                  std::optional<std::int32_t> scanCount = std::nullopt,
                  std::optional<std::int32_t> nominalScanCount = std::nullopt,
                  std::optional<std::int32_t> recordIndex = std::nullopt) {
  // A field left as nullopt keeps the value the record would have had without the patch. The
  // arguments follow the order channelCount, scanCount, nominalScanCount, recordIndex, which is
  // not the order of the header bytes.
  RecordPatch p;
  p.position = position;
  p.channelCount = channelCount;
  p.scanCount = scanCount;
  p.nominalScanCount = nominalScanCount;
  p.recordIndex = recordIndex;
  return p;
}

// Binary mode keeps the bytes unchanged on every platform. A file that cannot be opened gives an
// empty vector, just like a file of zero bytes, so a test that cares about the difference has to
// ask fs::exists.
std::vector<std::uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A recording folder of its own per test, removed afterwards.
class K7synthFiles : public testing::Test {
protected:
  // The process id keeps test processes that run side by side apart, and the test name separates
  // the tests within one process. The folder is only cleared here, not created; WriteRecording has
  // to make it.
  void SetUp() override {
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    // Names of parameterized tests contain slashes, as in
    // "K7synth/K7synthEvents.Import/EmptyTable". Left in, they would turn the one folder into a
    // nested path, and TearDown would remove just its innermost part.
    for (char& c : name) {
      if (c == '/') c = '_';
    }
    folder_ = fs::temp_directory_path() / ("k7synth-" + std::to_string(getpid()) + "-" + name);
    fs::remove_all(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  // Two channels of the one-step word, every band absent until a test adds it.
  RecordingPlan SmallPlan() const {
    RecordingPlan plan;
    plan.folder = folder_.string();
    plan.station = DefaultStationRow(2);
    // One entry per channel: the number of entries has to agree with the channel count of the
    // station row and with the 2 that Band sets.
    plan.content = {ChannelContent::Constant(kOneStep), ChannelContent::Constant(kOneStep)};
    for (BandPlan& band : plan.bands)
      band.present = false;
    return plan;
  }

  // Assigning the result to a band also switches it on again, because a fresh BandPlan is present
  // by default, and it drops earlier boundaries, patches and damage. Those have to be set after
  // the assignment.
  static BandPlan Band(std::int64_t records, std::int32_t scans) {
    BandPlan band;
    band.recordCount = records;
    band.channelCount = 2;
    band.scanCount = scans;
    return band;
  }

  fs::path folder_;
};

// ---- record headers -------------------------------------------------------------------------

struct HeaderExpectation {
  // Signed like the header byte is read here: a planned 200 is stored as 0xC8 and comes back as
  // 200 - 256 = -56.
  std::int8_t channelCount;
  std::int32_t scanCount;
  std::int32_t recordIndex;
  std::int32_t segmentFlag;
  std::int32_t nominalScanCount;
  // Number of 32-bit words that really follow the header. It is given separately because a patched
  // header may state a channel count that does not match its block.
  std::size_t blockWords;
};

TEST_F(K7synthFiles, RecordHeadersAreByteExactAtTheirOffsets) {
  for (const bool marked : {false, true}) {
    SCOPED_TRACE(marked ? "uninterpreted bytes marked" : "uninterpreted bytes zero");
    RecordingPlan plan = SmallPlan();
    plan.markUninterpretedBytes = marked;
    // Both words have a top byte other than zero, and the block must hold them whole; that byte is
    // left out only when HostValue computes the value.
    plan.content = {ChannelContent::Constant(0x12345678), ChannelContent::Constant(0xA1B2C3D4)};
    BandPlan& band = plan.band(5) = Band(4, 3);
    // Record 1 becomes a boundary record of 2 scans with segment flag 7. Its header still gives
    // the nominal 3 scans, its recordIndex is -1, and its block shrinks to 2 scans x 2 channels =
    // 4 words.
    band.boundaries = {{1, 2, 7, 0}};
    band.patches = {Patch(3, 200)};
    ASSERT_TRUE(WriteRecording(plan).ok);

    const std::vector<HeaderExpectation> expected = {
        {2, 3, 0, 0, 3, 6}, {2, 2, -1, 7, 3, 4}, {2, 3, 2, 0, 3, 6}, {-56, 3, 3, 0, 3, 6}};
    const std::vector<std::uint8_t> file = ReadAll(BandFilePath(plan, 5));
    // Four headers of 64 bytes plus 22 words of 4 bytes: 256 + 88 = 344. Asserting the size first
    // keeps the pointer reads below inside the buffer.
    ASSERT_EQ(file.size(), 4 * 64 + (6 + 4 + 6 + 6) * 4u);
    std::size_t at = 0;
    for (const HeaderExpectation& e : expected) {
      SCOPED_TRACE("record at byte " + std::to_string(at));
      const std::uint8_t* h = file.data() + at;
      EXPECT_EQ(static_cast<std::int8_t>(h[16]), e.channelCount);
      EXPECT_EQ(static_cast<std::int32_t>(GetLE32(h + 20)), e.scanCount);
      EXPECT_EQ(static_cast<std::int32_t>(GetLE32(h + 28)), e.recordIndex);
      EXPECT_EQ(static_cast<std::int32_t>(GetLE32(h + 32)), e.segmentFlag);
      EXPECT_EQ(static_cast<std::int32_t>(GetLE32(h + 40)), e.nominalScanCount);
      // These offsets lie around the five fields checked above, for example 17 to 19 between the
      // one-byte channel count and the scan count at 20. They must be nonzero when marked and zero
      // otherwise, so a field written too wide shows up in the unmarked run.
      for (std::size_t o : {0u, 15u, 17u, 18u, 19u, 24u, 27u, 36u, 39u, 44u, 63u}) {
        EXPECT_EQ(h[o] != 0, marked) << "offset " << o;
      }
      // Scan-major words, channel order inside each scan; the header's channelCount never
      // changes the block.
      const std::uint8_t* block = h + 64;
      EXPECT_EQ(GetLE32(block), 0x12345678u);
      EXPECT_EQ(GetLE32(block + 4), 0xA1B2C3D4u);
      EXPECT_EQ(GetLE32(block + 8), 0x12345678u);
      // The step comes from the expected block length and not from the header, whose channel count
      // of -56 would lead nowhere near the next record.
      at += 64 + e.blockWords * 4;
    }
  }
}

TEST_F(K7synthFiles, RecordIndexRules) {
  struct Case {
    RecordIndexRule rule;
    std::vector<std::int32_t> indices;
  };
  // Record 1 is the boundary record. By position it gets -1 and the regular ones keep their places
  // 0, 2, 3; by regular ordinal it also gets -1 but is not counted, which gives 0, 1, 2; by
  // boundary position it carries its own place 1.
  const std::vector<Case> cases = {{RecordIndexRule::kPosition, {0, -1, 2, 3}},
                                   {RecordIndexRule::kRegularOrdinal, {0, -1, 1, 2}},
                                   {RecordIndexRule::kBoundaryPosition, {0, 1, 2, 3}}};
  for (const Case& c : cases) {
    RecordingPlan plan = SmallPlan();
    BandPlan& band = plan.band(3) = Band(4, 2);
    band.indexRule = c.rule;
    band.boundaries = {{1, 1, 1, 0}};
    ASSERT_TRUE(WriteRecording(plan).ok);
    const std::vector<std::uint8_t> file = ReadAll(BandFilePath(plan, 3));
    // A regular block is 2 scans x 2 channels x 4 bytes = 16, and the boundary block of one scan
    // is 8. The index rule must not change these lengths.
    const std::size_t sizes[] = {64 + 16, 64 + 8, 64 + 16, 64 + 16};
    std::size_t at = 0;
    for (std::size_t r = 0; r < 4; ++r) {
      ASSERT_LE(at + 64, file.size());
      EXPECT_EQ(static_cast<std::int32_t>(GetLE32(file.data() + at + 28)), c.indices[r])
          << "rule " << static_cast<int>(c.rule) << ", record " << r;
      at += sizes[r];
    }
    EXPECT_EQ(at, file.size());
  }
}

// ---- damage at exact byte positions -----------------------------------------------------------

TEST_F(K7synthFiles, DamageCutsTheFileAtExactBytes) {
  // The damage lists the length to truncate to first and the bytes to cut off the end second.
  // Truncation is applied first: 200 minus 24 leaves 176, exactly two records. A length beyond the
  // file does not extend it, and a cut larger than the file leaves zero bytes.
  struct Case {
    const char* name;
    FileDamage damage;
    std::uint64_t bytes;
    std::int64_t completeRecords;
  };
  // Three records of 64 + 2 x 3 x 4 = 88 bytes: 264 bytes undamaged.
  const std::vector<Case> cases = {
      {"undamaged", {}, 264, 3},
      {"zero bytes", {0, 0}, 0, 0},
      {"inside the first header", {63, 0}, 63, 0},
      {"first record whole", {88, 0}, 88, 1},
      {"one byte into the second block", {153, 0}, 153, 1},
      {"inside the first word of a block", {66, 0}, 66, 0},
      {"past the end", {1000, 0}, 264, 3},
      {"cut 10 off the end", {std::nullopt, 10}, 254, 2},
      {"cut more than the file", {std::nullopt, 500}, 0, 0},
      {"truncate then cut", {200, 24}, 176, 2},
  };
  RecordingPlan clean = SmallPlan();
  clean.band(5) = Band(3, 3);
  // Seeded random words differ along the file, so missing or shifted bytes cannot pass as the
  // right ones, which constant words might allow. Each damaged plan is a copy with the same seeds
  // and must repeat the reference bytes.
  clean.content = {ChannelContent::Random(5), ChannelContent::Random(6)};
  ASSERT_TRUE(WriteRecording(clean).ok);
  const std::vector<std::uint8_t> reference = ReadAll(BandFilePath(clean, 5));
  ASSERT_EQ(reference.size(), 264u);

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingPlan plan = clean;
    plan.band(5).damage = c.damage;
    const WriteResult result = WriteRecording(plan);
    ASSERT_TRUE(result.ok) << result.error;
    const std::vector<std::uint8_t> file = ReadAll(BandFilePath(plan, 5));
    // The size must be asserted before the comparison: std::equal takes its length from the first
    // range, and a file longer than the reference would be read past the reference's end.
    ASSERT_EQ(file.size(), c.bytes);
    EXPECT_TRUE(std::equal(file.begin(), file.end(), reference.begin()));
    ASSERT_EQ(result.files.size(), 2u); // the database, then the one band file
    EXPECT_EQ(result.files[1].bytes, c.bytes);
    EXPECT_EQ(result.files[1].records, c.completeRecords);
    // A file of zero bytes and one that stops at a multiple of 88 do not end inside a record. 153
    // bytes do, since one whole record accounts for just 88 of them.
    EXPECT_EQ(result.files[1].endsInsideRecord,
              c.bytes != 0 && c.bytes != 88 * static_cast<std::uint64_t>(c.completeRecords));
  }
}

TEST_F(K7synthFiles, EveryCutDeliversExactlyTheCompleteRecordsBeforeIt) {
  RecordingPlan clean = SmallPlan();
  clean.band(4) = Band(3, 2);
  clean.band(4).boundaries = {{1, 1, 1, 0}};
  clean.content = {ChannelContent::Ramp(-3, 7), ChannelContent::Random(9)};
  // The uncut prediction serves as the reference. Band 1 is missing here, so no series is
  // registered and there is no callback; the list closes with EndFile.
  const std::vector<std::string> all = ExpectedEvents(clean);
  // BeginFile, 5: mark + zeros, 4: mark + 3 records (one with its mark), 3, 2, 1: mark + zeros.
  ASSERT_EQ(all.size(), 1 + 2 + 5 + 3 * 2 + 1u);
  // Ends of the three records in bytes: 80, 152 and 232. The middle record is the boundary record
  // with a single scan, 64 + 8 bytes.
  const std::uint64_t ends[] = {64 + 16, 64 + 16 + 64 + 8, 64 + 16 + 64 + 8 + 64 + 16};
  for (std::uint64_t cut = 0; cut <= ends[2]; ++cut) {
    SCOPED_TRACE("file of " + std::to_string(cut) + " bytes");
    RecordingPlan plan = clean;
    plan.band(4).damage.truncateTo = cut;
    const std::vector<std::string> events = ExpectedEvents(plan);
    // Counts the records whose last byte is still in the file. A cut of 151 gives 1 and a cut of
    // 152 gives 2, so the comparison has to include equality.
    const int whole = static_cast<int>(
        std::count_if(std::begin(ends), std::end(ends), [&](std::uint64_t e) { return e <= cut; }));
    // Band 2 contributes its mark and one line per record, plus the boundary record's mark.
    const int band2Lines = whole == 0 ? 0 : 1 + whole + (whole >= 2 ? 1 : 0);
    ASSERT_EQ(events.size(), 1 + 2 + band2Lines + 3 * 2 + 1u);
    EXPECT_TRUE(std::equal(events.begin(), events.begin() + 3 + band2Lines, all.begin()));
    // The last seven lines are mark and zeros for the three missing bands plus EndFile. They must
    // be the same at every cut: damage in one band does not disturb the bands after it.
    EXPECT_TRUE(std::equal(events.end() - 7, events.end(), all.end() - 7));
  }
}

TEST_F(K7synthFiles, StreamGivesTheSameBytesInPiecesOfAnySize) {
  RecordingPlan plan = SmallPlan();
  plan.band(1) = Band(3, 5);
  plan.band(1).boundaries = {{1, 2, 1, 4}};
  plan.band(1).damage.cutBytes = 3;
  plan.content = {ChannelContent::Sine(3000.0, 5000.0, 10.0), ChannelContent::Random(3)};
  ASSERT_TRUE(WriteRecording(plan).ok);
  const std::vector<std::uint8_t> file = ReadAll(BandFilePath(plan, 1));
  // Sizes 1, 3, 5 and 7 split the 4-byte words at changing places, 64 is exactly one header, and
  // 65 reaches one byte into the block. The stream has to carry its position within a word from
  // one call to the next.
  for (const std::size_t piece : {1u, 3u, 5u, 7u, 64u, 65u}) {
    BandStream stream(plan, 1);
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint8_t> buffer(piece);
    // Read returns the number of bytes it filled and 0 at the end. The last piece may be shorter
    // than the buffer, so only n bytes are appended.
    for (std::size_t n; (n = stream.Read(buffer.data(), piece)) > 0;) {
      bytes.insert(bytes.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n));
    }
    EXPECT_EQ(bytes, file) << "pieces of " << piece;
  }
}

// ---- the database ---------------------------------------------------------------------------

TEST_F(K7synthFiles, DatabaseRowReadsBackThroughTheStationQuery) {
  RecordingPlan plan = SmallPlan();
  // These values test that nothing is tidied on the way in: leading blanks stay, text stays text
  // in a number's place, and NULL stays NULL.
  plan.station[StationColumn::kLineName] = ColumnValue::Text("  L12");
  plan.station[StationColumn::kStation] = ColumnValue::Text("12abc");
  plan.station[StationColumn::kExAC] = ColumnValue::Null();
  plan.station[StationColumn::kHzSensorSN] = ColumnValue::Real(7.9);
  ASSERT_TRUE(WriteRecording(plan).ok);

  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(DatabasePath(plan).c_str(), &db, SQLITE_OPEN_READONLY, nullptr),
            SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, kStationQuery, -1, &st, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_column_count(st), kStationColumnCount);
  for (int i = 0; i < kStationColumnCount; ++i) {
    EXPECT_STREQ(sqlite3_column_name(st, i), kStationColumnNames[static_cast<std::size_t>(i)]);
  }
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "  L12");
  // The type has to be asked before the integer is read, because SQLite leaves the reported type
  // undefined once a column has been converted. The conversion itself takes the leading digits, so
  // "12abc" reads as 12.
  EXPECT_EQ(sqlite3_column_type(st, 1), SQLITE_TEXT);
  EXPECT_EQ(sqlite3_column_int(st, 1), 12);
  EXPECT_DOUBLE_EQ(sqlite3_column_double(st, 2), 10.0);
  EXPECT_EQ(sqlite3_column_type(st, 4), SQLITE_NULL);
  EXPECT_DOUBLE_EQ(sqlite3_column_double(st, 5), -0.05);
  EXPECT_EQ(sqlite3_column_int(st, 11), 1234);
  // The real number 7.9 is stored as planned, and SQLite cuts it toward zero when it is read as an
  // integer.
  EXPECT_EQ(sqlite3_column_int(st, 13), 7);
  // A station row made for two channels numbers its types 1 and 2 and leaves the other two at 0.
  const int types[] = {1, 2, 0, 0};
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(sqlite3_column_int(st, 14 + i), types[i]);
  EXPECT_EQ(sqlite3_column_int(st, 18), 4);
  EXPECT_EQ(sqlite3_column_int(st, 19), 1);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 20)), "2019-05-12 10:30:00");
  EXPECT_EQ(sqlite3_step(st), SQLITE_DONE);
  sqlite3_finalize(st);
  sqlite3_close(db);
}

TEST_F(K7synthFiles, DatabaseForms) {
  struct Case {
    DatabaseForm form;
    bool exists;
    int prepared;
    int stepped;
  };
  const std::vector<Case> cases = {{DatabaseForm::kOneRow, true, SQLITE_OK, SQLITE_ROW},
                                   {DatabaseForm::kEmptyTable, true, SQLITE_OK, SQLITE_DONE},
                                   {DatabaseForm::kNotADatabase, true, SQLITE_NOTADB, 0},
                                   {DatabaseForm::kAbsent, false, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.form));
    RecordingPlan plan = SmallPlan();
    plan.database = DatabaseForm::kOneRow;
    // Writes a good database first, so that the second write has an old file to replace, empty or
    // remove. Without it the absent form would pass even if nothing were ever deleted.
    ASSERT_TRUE(WriteRecording(plan).ok); // a previous database must not survive
    plan.database = c.form;
    ASSERT_TRUE(WriteRecording(plan).ok);
    ASSERT_EQ(fs::exists(DatabasePath(plan)), c.exists);
    if (!c.exists) continue;
    sqlite3* db = nullptr;
    // Opening succeeds even for a file that is no database, because SQLite reads the header only
    // when it first needs it. The error therefore appears in prepare, as SQLITE_NOTADB.
    ASSERT_EQ(sqlite3_open_v2(DatabasePath(plan).c_str(), &db, SQLITE_OPEN_READONLY, nullptr),
              SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, kStationQuery, -1, &st, nullptr), c.prepared);
    // After a failed prepare the statement stays null, so stepping is skipped; finalizing a null
    // statement is harmless.
    if (st != nullptr) {
      EXPECT_EQ(sqlite3_step(st), c.stepped);
      // One row is followed by the end. For the empty table the first step has already given
      // SQLITE_DONE, and the next one starts the query over and finds nothing again.
      EXPECT_EQ(sqlite3_step(st), SQLITE_DONE);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
  }
}

TEST_F(K7synthFiles, MissingBandRemovesAStaleFile) {
  RecordingPlan plan = SmallPlan();
  plan.band(2) = Band(1, 1);
  ASSERT_TRUE(WriteRecording(plan).ok);
  ASSERT_TRUE(fs::exists(BandFilePath(plan, 2)));
  plan.band(2).present = false;
  const WriteResult result = WriteRecording(plan);
  ASSERT_TRUE(result.ok);
  EXPECT_FALSE(fs::exists(BandFilePath(plan, 2)));
  // The database and the removed band file. Absent bands that had no file on disk are not listed.
  ASSERT_EQ(result.files.size(), 2u);
  EXPECT_EQ(result.files[1].kind, WrittenFile::Kind::kRemoved);
}

TEST(K7synthPlan, ProblemsAreFoundBeforeWriting) {
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas capture nothing. Each one spoils a
    // single thing in an otherwise valid plan.
    void (*change)(RecordingPlan&);
  };
  const std::vector<Case> cases = {
      {"no name", [](RecordingPlan& p) { p.baseName.clear(); }},
      {"boundary past the end",
       [](RecordingPlan& p) {
         // Positions count from zero, so in a band of N records position N is already one too far.
         p.band(5).boundaries = {{10, 3, 1, 0}};
       }},
      {"boundary as long as nominal",
       [](RecordingPlan& p) {
         // A boundary record has to be shorter than the band's nominal scan count; an equal length
         // is refused too.
         p.band(5).boundaries = {{1, p.band(5).scanCount, 1, 0}};
       }},
      {"boundary twice",
       [](RecordingPlan& p) {
         p.band(5).boundaries = {{1, 3, 1, 0}, {1, 2, 1, 0}};
       }},
      {"patch past the end", [](RecordingPlan& p) { p.band(4).patches = {Patch(10, 4)}; }},
      {"channelCount beyond its byte", [](RecordingPlan& p) { p.band(3).channelCount = 300; }},
  };
  for (const Case& c : cases) {
    RecordingPlan plan = PlainPlan("unused", "S01", 4, 10);
    // Shows that the untouched plan has no problem, so the complaint below must come from the
    // change.
    EXPECT_EQ(PlanProblem(plan), "");
    c.change(plan);
    EXPECT_NE(PlanProblem(plan), "") << c.name;
    EXPECT_FALSE(WriteRecording(plan).ok) << c.name;
  }
}

// ---- values, digests, texts -----------------------------------------------------------------

TEST(K7synthHostValues, WordsBecomeTheHostsValues) {
  struct Case {
    std::uint32_t word;
    float value;
  };
  // The low 24 bits are a signed number in steps of 10000 / 2^23, and the top byte is ignored.
  // 0x00400000 is 2^22 steps, which is 5000; 0x00800000 is -2^23 steps, which is -10000. The
  // largest, 0x007FFFFF, is one step under 10000 and rounds to the nearest float, 9999.9990234375.
  const std::vector<Case> cases = {
      {0x00000001, 0.0011920928955078125f},
      {0x00FFFFFF, -0.0011920928955078125f},
      {0x00800000, -10000.0f},
      {0x007FFFFF, 9999.9990234375f},
      {0x00400000, 5000.0f},
      {0xFF000001, 0.0011920928955078125f},
      {0x12345678, 4088.88818359375f},
      {0x00000000, 0.0f},
  };
  for (const Case& c : cases) {
    // Compares bits instead of values, so the sign of a zero and the last bit of the rounding
    // count as well.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(HostValue(c.word)),
              std::bit_cast<std::uint32_t>(c.value))
        << std::hex << c.word;
  }
}

TEST(K7synthHostValues, Fnv1aDigests) {
  Fnv1a64 empty;
  // With no bytes added the digest is the FNV-1a start value. The same digits stand in the event
  // line of a record with 0 scans.
  EXPECT_EQ(empty.Hex(), "cbf29ce484222325");
  Fnv1a64 zeros; // the placeholder block of a missing band file: 4 channels x 2 scans
  for (int i = 0; i < 8; ++i)
    zeros.AddFloat(0.0f);
  EXPECT_EQ("fnv1a:" + zeros.Hex(), kZerosX8);
  Fnv1a64 negativeZeros; // -0.0 is not +0.0
  for (int i = 0; i < 8; ++i)
    negativeZeros.AddFloat(-0.0f);
  EXPECT_NE(negativeZeros.digest(), zeros.digest());
  Fnv1a64 steps;
  for (int i = 0; i < 6; ++i)
    steps.AddFloat(HostValue(kOneStep));
  EXPECT_EQ("fnv1a:" + steps.Hex(), kOneStepX6);
}

// ---- the start second -----------------------------------------------------------------------

TEST(K7synthStartTime, FromTheStartText) {
  using K = StartTime::Kind;
  struct Case {
    std::string text;
    K kind;
    std::int32_t seconds;
  };
  // Fields are read at fixed columns whatever the separators are, so "2019-5-12" is unreadable
  // because its month field holds "5-". Blanks and a sign count as part of a number: " 1: 2: 3"
  // adds 3723 seconds and "-1" takes 3600 away. Missing time fields count as zero, and a fraction
  // is dropped. 2^31 seconds does not fit and gives -2147483648.
  const std::vector<Case> cases = {
      {"1970-01-01 00:00:00", K::kSeconds, 0},
      {"2019-05-12 10:30:00", K::kSeconds, 1557657000},
      {"2019/05/12T10:30:00", K::kSeconds, 1557657000},
      {"2019-05-12 10:30:00.250 UTC and more text beyond 32", K::kSeconds, 1557657000},
      {"2000-02-29 23:59:59", K::kSeconds, 951868799},
      {"2038-01-19 03:14:07", K::kSeconds, 2147483647},
      {"2038-01-19 03:14:08", K::kSeconds, -2147483647 - 1},
      {"1901-12-13 20:45:52", K::kSeconds, -2147483647 - 1},
      {"2019-05-12", K::kSeconds, 1557619200},
      {"2019-05-12  1: 2: 3", K::kSeconds, 1557619200 + 3723},
      {"2019-05-12 -1:00:00", K::kSeconds, 1557619200 - 3600},
      {"2019-5-12 10:30:00", K::kUnreadable, 0},
      {"2019-05-12 1o:30:00", K::kUnreadable, 0},
      {"", K::kUnpredictable, 0},
      {"2019-02-29 00:00:00", K::kUnpredictable, 0},
      {"2019-13-01 00:00:00", K::kUnpredictable, 0},
      {"2019-05-12 1-:00:00", K::kUnreadable, 0},
      {"2019-05-12 +-1:00:00", K::kUnreadable, 0},
      {"2019-05-12 - :00:00", K::kUnpredictable, 0},
  };
  for (const Case& c : cases) {
    const StartTime t = PredictStartTime(c.text);
    EXPECT_EQ(t.kind, c.kind) << c.text;
    // Seconds are compared for the other two kinds as well, where they must be 0. For unreadable
    // text that 0 is what the host receives as start.
    EXPECT_EQ(t.seconds, c.seconds) << c.text;
  }
}

TEST(K7synthStartTime, DaysFromCivil) {
  EXPECT_EQ(DaysFromCivil(1970, 1, 1), 0);
  EXPECT_EQ(DaysFromCivil(1969, 12, 31), -1);
  // Thirty years of 365 days make 10950, the leap days from 1972 to 1996 add 7, and January and
  // February 2000 add 31 + 29: 11017.
  EXPECT_EQ(DaysFromCivil(2000, 3, 1), 11017);
  EXPECT_EQ(DaysFromCivil(1, 1, 1), -719162);
}

// ---- the host's events ----------------------------------------------------------------------

TEST_F(K7synthFiles, EventsOfASmallRecordingByHand) {
  RecordingPlan plan = SmallPlan();
  plan.station[StationColumn::kLineName] = ColumnValue::Text("  L12");
  // Band 1: two regular records of 3 scans, then a boundary record of 2 with flag 7.
  plan.band(5) = Band(3, 3);
  // Flag 7 is written to the file but arrives as flag=1 in the mark. The mark's time is the start
  // second plus the record's position, 1557657000 + 2.
  plan.band(5).boundaries = {{2, 2, 7, 0}};
  // Band 2: missing. Band 3: a boundary record of 1 scan with flag 0 first, then a regular one.
  plan.band(3) = Band(2, 3);
  // A boundary record at position 0 does not give a second mark; the band opens with a single one.
  plan.band(3).boundaries = {{0, 1, 0, 0}};
  // Band 4: a file of zero bytes. Band 5: the second record says recordIndex 7.
  plan.band(2) = Band(2, 3);
  // A file of zero bytes differs from a missing one: it gives neither a mark nor the block of
  // zeros, so the host's band 4 does not appear in the list at all.
  plan.band(2).damage.truncateTo = 0;
  plan.band(1) = Band(3, 3);
  // The wrong index in record 1 ends this band after record 0, although the remaining records are
  // whole. The import itself goes on to EndFile and the callback.
  plan.band(1).patches = {Patch(1, std::nullopt, std::nullopt, std::nullopt, 7)};

  const std::string put3 = std::string("PutSamples channels=2 scans=3 data=") + kOneStepX6;
  const std::vector<std::string> expected = {
      "BeginFile",
      std::string(kRegister1557657000) + "0",
      put3,
      put3,
      "MarkSegment band=1 time=1557657002 zero=0 flag=1",
      std::string("PutSamples channels=2 scans=2 data=") + kOneStepX4,
      "MarkSegment band=2 time=1557657000 zero=0 flag=0",
      std::string("PutSamples channels=2 scans=2 data=") + kZerosX4,
      "MarkSegment band=3 time=1557657000 zero=0 flag=0",
      std::string("PutSamples channels=2 scans=1 data=") + kOneStepX2,
      put3,
      "MarkSegment band=5 time=1557657000 zero=0 flag=0",
      put3,
      "EndFile",
      "Callback index=1 name=\"series-1\" userData=0 -> 0",
  };
  EXPECT_EQ(ExpectedEvents(plan), expected);

  // What was written is what was predicted: the files hold exactly these records.
  const WriteResult result = WriteRecording(plan);
  ASSERT_TRUE(result.ok);
  EXPECT_EQ(ReadAll(BandFilePath(plan, 5)).size(), 3 * 64 + (6 + 6 + 4) * 4u);
  EXPECT_EQ(ReadAll(BandFilePath(plan, 2)).size(), 0u);
  EXPECT_FALSE(fs::exists(BandFilePath(plan, 4)));

  const ImportPrediction p = PredictImport(plan);
  ASSERT_EQ(p.bands.size(), 5u);
  EXPECT_EQ(p.bands[0].recordsDelivered, 3);
  EXPECT_EQ(p.bands[0].boundaryDelivered, 1);
  // Two regular records of 3 scans and the boundary record of 2.
  EXPECT_EQ(p.bands[0].scansDelivered, 8);
  EXPECT_EQ(p.bands[0].end, BandEnd::kEndOfFile);
  EXPECT_EQ(p.bands[1].end, BandEnd::kFileMissing);
  // Zero bytes count as a normal end of file with no records, not as a missing file.
  EXPECT_EQ(p.bands[3].end, BandEnd::kEndOfFile);
  EXPECT_EQ(p.bands[3].recordsDelivered, 0);
  EXPECT_EQ(p.bands[4].end, BandEnd::kSequenceMismatch);
  EXPECT_EQ(p.bands[4].recordsDelivered, 1);
  ASSERT_EQ(p.bands[0].channels.size(), 2u);
  EXPECT_EQ(p.bands[0].channels[1].count, 8u);
  EXPECT_DOUBLE_EQ(p.bands[0].channels[1].max, 0.0011920928955078125);
  // Every value in the channel is the same positive number, so the root mean square equals the
  // maximum.
  EXPECT_DOUBLE_EQ(p.bands[0].channels[1].Rms(), 0.0011920928955078125);
}

// One row of the event table: change edits the plan and the host's replies, and expected is the
// full list of lines. The name becomes part of the test name, so it may hold only letters, digits
// and underscores.
struct EventsCase {
  const char* name;
  void (*change)(RecordingPlan&, HostReplies&);
  std::vector<std::string> expected;
};

// GoogleTest finds this function through the argument's namespace and prints the case by its name;
// otherwise it would dump the bytes of the struct.
void PrintTo(const EventsCase& c, std::ostream* os) {
  *os << c.name;
}

// Takes the folder and SmallPlan from K7synthFiles and adds the table row as parameter.
class K7synthEvents : public K7synthFiles, public testing::WithParamInterface<EventsCase> {};

TEST_P(K7synthEvents, Import) {
  const EventsCase& c = GetParam();
  RecordingPlan plan = SmallPlan();
  // Common starting point of the cases: band 1 holds one whole record of 3 scans and the other
  // bands are missing. A change therefore has to add or remove only what its case is about.
  plan.band(5) = Band(1, 3);
  HostReplies replies;
  c.change(plan, replies);
  const ImportPrediction p = PredictImport(plan, replies);
  // An unpredictable plan stops here with its reason instead of failing below with a long
  // difference between event lists.
  ASSERT_TRUE(p.predictable) << p.problem;
  EXPECT_EQ(p.events, c.expected);
}

const std::string kPut3 = std::string("PutSamples channels=2 scans=3 data=") + kOneStepX6;
const std::string kZeros = std::string("PutSamples channels=2 scans=2 data=") + kZerosX4;

INSTANTIATE_TEST_SUITE_P(
    K7synth, K7synthEvents,
    testing::Values(
        EventsCase{"AllBandsMissing",
                   [](RecordingPlan& p, HostReplies&) { p.band(5).present = false; },
                   {"BeginFile", "MarkSegment band=1 time=1557657000 zero=0 flag=0", kZeros,
                    "MarkSegment band=2 time=1557657000 zero=0 flag=0", kZeros,
                    "MarkSegment band=3 time=1557657000 zero=0 flag=0", kZeros,
                    "MarkSegment band=4 time=1557657000 zero=0 flag=0", kZeros,
                    "MarkSegment band=5 time=1557657000 zero=0 flag=0", kZeros, "EndFile"}},
        EventsCase{"RegistrationRefused",
                   [](RecordingPlan& p, HostReplies& r) {
                     // Any band present or missing after the refusal is passed over: band 2 has a
                     // whole file and the others would give zeros, yet EndFile follows at once.
                     r.registerAnswer = 1;
                     p.band(4) = p.band(5);
                   },
                   {"BeginFile", std::string(kRegister1557657000) + "1", "EndFile"}},
        EventsCase{"NoChannelTypes",
                   [](RecordingPlan& p, HostReplies&) {
                     // The number 0 and a text without leading digits both mean no channel, so the
                     // import ends before band 1 is read, even though its file is whole.
                     p.station[StationColumn::kChannel1Type] = ColumnValue::Integer(0);
                     p.station[StationColumn::kChannel2Type] = ColumnValue::Text("none");
                   },
                   {"BeginFile", "EndFile"}},
        EventsCase{"EmptyTable",
                   [](RecordingPlan& p, HostReplies&) { p.database = DatabaseForm::kEmptyTable; },
                   {"BeginFile", "EndFile"}},
        EventsCase{"FirstBlockOfBand1CutShort",
                   [](RecordingPlan& p, HostReplies&) {
                     // One missing byte makes the only record of band 1 incomplete, so the series
                     // is never registered. Later bands still deliver, but with no registration
                     // there is no callback after EndFile.
                     p.band(5).damage.cutBytes = 1;
                     for (int d = 1; d <= 4; ++d)
                       p.band(d).present = false;
                     // Copies the damaged band and then clears the damage, which leaves band 2 as
                     // the one whole file.
                     p.band(4) = p.band(5);
                     p.band(4).damage = {};
                   },
                   {"BeginFile", "MarkSegment band=2 time=1557657000 zero=0 flag=0", kPut3,
                    "MarkSegment band=3 time=1557657000 zero=0 flag=0", kZeros,
                    "MarkSegment band=4 time=1557657000 zero=0 flag=0", kZeros,
                    "MarkSegment band=5 time=1557657000 zero=0 flag=0", kZeros, "EndFile"}},
        EventsCase{
            "ChannelCount200InBand1",
            [](RecordingPlan& p, HostReplies&) {
              // A record with channel count 200 delivers nothing, and its band gets no zeros
              // either. All bands are copies with this patch except band 2, whose patch is
              // cleared, so band 2 alone appears.
              p.band(5).patches = {Patch(0, 200)};
              for (int d = 1; d <= 4; ++d)
                p.band(d) = p.band(5);
              p.band(4).patches.clear();
            },
            {"BeginFile", "MarkSegment band=2 time=1557657000 zero=0 flag=0", kPut3, "EndFile"}},
        EventsCase{"ScanCountZeroAndNegative",
                   [](RecordingPlan& p, HostReplies& r) {
                     p.band(5).recordCount = 3;
                     // Record 1 has 0 scans and is still delivered, with the digest of no bytes.
                     // Record 2 has -4 scans, which also arrives as 0, and its index -1 makes it a
                     // boundary record with a mark of its own.
                     p.band(5).patches = {Patch(1, std::nullopt, 0, 0),
                                          Patch(2, std::nullopt, -4, std::nullopt, -1)};
                     for (int d = 1; d <= 4; ++d)
                       p.band(d).present = false;
                     r.fileIndex = 3;
                     r.userData = 77;
                     // The callback's answer is only recorded at the end of its line; a 1 here
                     // changes no other event.
                     r.callbackAnswer = 1;
                   },
                   {"BeginFile", std::string(kRegister1557657000) + "0", kPut3,
                    "PutSamples channels=2 scans=0 data=fnv1a:cbf29ce484222325",
                    "MarkSegment band=1 time=1557657002 zero=0 flag=0",
                    "PutSamples channels=2 scans=0 data=fnv1a:cbf29ce484222325",
                    "MarkSegment band=2 time=1557657000 zero=0 flag=0", kZeros,
                    "MarkSegment band=3 time=1557657000 zero=0 flag=0", kZeros,
                    "MarkSegment band=4 time=1557657000 zero=0 flag=0", kZeros,
                    "MarkSegment band=5 time=1557657000 zero=0 flag=0", kZeros, "EndFile",
                    "Callback index=3 name=\"series-1\" userData=77 -> 1"}},
        EventsCase{"ReplyNamesAsTheConverterKeepsThem",
                   [](RecordingPlan& p, HostReplies& r) {
                     // The explicit length 12 keeps the zero byte and "tail" in the string;
                     // without it the constructor would stop at the zero. The name then ends at
                     // that byte, loses its trailing blanks, and its quotes are shown as \x22.
                     r.replyName = std::string("a \"b\"  \0tail", 12);
                     p.station[StationColumn::kStation] = ColumnValue::Text("12abc");
                     p.station[StationColumn::kLineName] = ColumnValue::Null();
                     // Unreadable start text does not stop the import: the start second is 0 in
                     // the registration and in each mark.
                     p.station[StationColumn::kStartGPSTime] = ColumnValue::Text("2019-5-12");
                     for (int d = 1; d <= 4; ++d)
                       p.band(d) = p.band(5);
                   },
                   {"BeginFile",
                    // NOLINTNEXTLINE(bugprone-suspicious-missing-comma): one line in pieces
                    "RegisterSeries channels=2 start=0 station=12 line=\"Line:\" bands=5 "
                    "rates=15/150/2400/24000/192000 labels=\"15  150 240024K 192K\" -> 0",
                    kPut3, "MarkSegment band=2 time=0 zero=0 flag=0", kPut3,
                    "MarkSegment band=3 time=0 zero=0 flag=0", kPut3,
                    "MarkSegment band=4 time=0 zero=0 flag=0", kPut3,
                    "MarkSegment band=5 time=0 zero=0 flag=0", kPut3, "EndFile",
                    "Callback index=1 name=\"a \\x22b\\x22\" userData=0 -> 0"}},
        EventsCase{"BlankReplyNameMakesNoCallback",
                   [](RecordingPlan& p, HostReplies& r) {
                     // The registration is still accepted and the samples are delivered; a name of
                     // blanks only suppresses the callback line.
                     r.replyName = "   ";
                     for (int d = 1; d <= 4; ++d)
                       p.band(d).present = false;
                     // The name is cut to 24 bytes before the blanks are trimmed. The two leading
                     // blanks use up 2 of them, so 22 characters remain and the name ends in
                     // "tha"; trimming first would have kept "than".
                     p.station[StationColumn::kLineName] =
                         ColumnValue::Text("  a line name longer than twenty-four bytes");
                   },
                   {"BeginFile",
                    // NOLINTNEXTLINE(bugprone-suspicious-missing-comma): one line in pieces
                    "RegisterSeries channels=2 start=1557657000 station=101 "
                    "line=\"Line:a line name longer tha\" bands=5 "
                    "rates=15/150/2400/24000/192000 labels=\"15  150 240024K 192K\" -> 0",
                    kPut3, "MarkSegment band=2 time=1557657000 zero=0 flag=0", kZeros,
                    "MarkSegment band=3 time=1557657000 zero=0 flag=0", kZeros,
                    "MarkSegment band=4 time=1557657000 zero=0 flag=0", kZeros,
                    "MarkSegment band=5 time=1557657000 zero=0 flag=0", kZeros, "EndFile"}}),
    [](const auto& tc) { return std::string(tc.param.name); });

TEST(K7synthEventsLimits, UnpredictableStartTextGivesNoEvents) {
  RecordingPlan plan = PlainPlan("unused", "S01", 4, 1);
  // Without a start text the start second cannot be predicted, so the list is empty rather than
  // partial: not even BeginFile is given.
  plan.station[StationColumn::kStartGPSTime] = ColumnValue::Null();
  EXPECT_TRUE(ExpectedEvents(plan).empty());
  const ImportPrediction p = PredictImport(plan);
  EXPECT_FALSE(p.predictable);
  EXPECT_NE(p.problem, "");
}

TEST(K7synthDemo, EveryBandWholeAndTheSinkTakesEveryLine) {
  const RecordingPlan plan = DemoPlan("unused");
  std::vector<std::string> seen;
  const ImportPrediction p =
      PredictImport(plan, {}, [&](const std::string& line) { seen.push_back(line); });
  ASSERT_TRUE(p.predictable);
  // With a sink each line goes there and the event list stays empty. The comparison below shows
  // that both ways give the same lines in the same order.
  EXPECT_TRUE(p.events.empty());
  EXPECT_EQ(seen, ExpectedEvents(plan));
  EXPECT_EQ(seen.front(), "BeginFile");
  EXPECT_EQ(seen.back(), "Callback index=1 name=\"series-1\" userData=0 -> 0");
  EXPECT_EQ(p.channels, 4);
  EXPECT_EQ(p.startTime, 1557657000);
  std::uint64_t bytes = 0;
  for (const BandSummary& b : p.bands) {
    SCOPED_TRACE(b.digit);
    EXPECT_EQ(b.end, BandEnd::kEndOfFile);
    EXPECT_EQ(b.recordsDelivered, b.recordsWritten);
    ASSERT_EQ(b.channels.size(), 4u);
    // Checks that the last channel carries a real signal and not values near zero.
    EXPECT_GT(b.channels[3].Rms(), 100.0);
    bytes += b.fileBytes;
  }
  // Keeps the demo's band files together between 4 MiB (4194304 bytes) and 10 MiB (10485760
  // bytes).
  EXPECT_GT(bytes, 4u << 20);
  EXPECT_LT(bytes, 10u << 20);
}

// The two ready-made recordings band by band (file digits 5 to 1): the demo's records of one
// second with a boundary record of half a second in the three high bands, the odd records' of
// 1, 2, 1, 0.1 and 0.025 s with one of half the scans in every band.
struct PresetCase {
  // Kept apart from preset because a GoogleTest name may not contain a hyphen: "odd_records" names
  // the test, "odd-records" the preset.
  const char* name;
  const char* preset;
  std::array<std::int32_t, 5> scans;      // regular records, files 5 .. 1
  std::array<std::int64_t, 5> boundaries; // boundary records delivered, files 5 .. 1
};

class K7synthPresets : public testing::TestWithParam<PresetCase> {};

TEST_P(K7synthPresets, RecordsOfTheirLengthAndTheirBoundaries) {
  const PresetCase& c = GetParam();
  RecordingPlan plan;
  ASSERT_TRUE(PresetPlan(c.preset, "unused", "S01", plan));
  const ImportPrediction p = PredictImport(plan);
  ASSERT_TRUE(p.predictable);
  for (int digit = 5; digit >= 1; --digit) {
    SCOPED_TRACE(digit);
    // Turns the file digit into the column of the table: digit 5 is column 0 and digit 1 is column
    // 4.
    const std::size_t at = static_cast<std::size_t>(5 - digit);
    EXPECT_EQ(plan.band(digit).scanCount, c.scans[at]);
    for (const BoundaryRecord& b : plan.band(digit).boundaries)
      EXPECT_EQ(b.scanCount, c.scans[at] / 2);
    for (const BandSummary& b : p.bands) {
      if (b.digit != digit) continue;
      EXPECT_EQ(b.end, BandEnd::kEndOfFile);
      EXPECT_EQ(b.boundaryDelivered, c.boundaries[at]);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Plans, K7synthPresets,
    testing::Values(
        PresetCase{"demo", "demo", {15, 150, 2400, 24000, 192000}, {0, 0, 1, 1, 1}},
        PresetCase{"odd_records", "odd-records", {15, 300, 2400, 2400, 4800}, {1, 1, 1, 1, 1}}),
    [](const auto& tc) { return std::string(tc.param.name); });

TEST(K7synthPresetNames, AnUnknownNameGivesNoPlan) {
  RecordingPlan plan;
  // Names must match in full; the beginning of "odd-records" is not accepted.
  EXPECT_FALSE(PresetPlan("odd", "unused", "S01", plan));
}

} // namespace
} // namespace pyx::k7synth
