// Reading the station row from small recording databases made here with SQLite: column types and
// NULLs, text widths, failures by reason, the path's trailing blanks and non-ASCII bytes, the
// database handles released on every path, and databases left as a crash or another program
// leaves them (hot journals, write-ahead logs), read without a byte of the folder changing. Two
// tests, disabled, hold known faults of the database opening until its rewrite.
#include "station/station_reader.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "station/station_query.h"
#include "text/fixed_text.h"

namespace pyx {
namespace {

namespace fs = std::filesystem;

const char* const kCreateTable =
    "CREATE TABLE stationInfo (lineName TEXT, station INTEGER, exAzimuth REAL, exLength REAL, "
    "exAC REAL, exDC REAL, exRes REAL, eyLength REAL, eyAC REAL, eyDC REAL, eyRes REAL, "
    "hxSensorSN INTEGER, hySensorSN INTEGER, hzSensorSN INTEGER, channel1Type INTEGER, "
    "channel2Type INTEGER, channel3Type INTEGER, channel4Type INTEGER, eGain INTEGER, "
    "hGain INTEGER, startGPSTime TEXT);";

const char* const kTypicalRow =
    "INSERT INTO stationInfo VALUES ('L12', 1234, 10.5, 50.0, 0.12, -0.05, 1.5, 60.25, 0.3, "
    "-0.4, 2.5, 1001, 1002, 1003, 1, 2, 3, 4, 8, 2, '2019-05-12 10:30:00');";

class StationReader : public testing::Test {
protected:
  void SetUp() override {
    static std::atomic<int> counter{0};
    std::random_device random;
    dir_ = fs::temp_directory_path() /
           ("pyx_station_" + std::to_string(random()) + "_" + std::to_string(counter++));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  // A database file at `name` built by running `sql`.
  std::string MakeDatabase(const std::string& name, const std::string& sql) {
    std::string path = (dir_ / name).string();
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
        << (error ? error : "");
    sqlite3_free(error);
    EXPECT_EQ(sqlite3_close(db), SQLITE_OK);
    return path;
  }

  void Exec(sqlite3* db, const std::string& sql) {
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
        << sql << ": " << (error ? error : "");
    sqlite3_free(error);
  }

  // Copies the database `from` and whatever lies beside it under its name (journal, log, shared
  // memory) to the name `to`, as they are at this moment.
  void CopyWithCompanions(const std::string& from, const std::string& to) {
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
      const fs::path source = dir_ / (from + suffix);
      if (fs::exists(source)) fs::copy_file(source, dir_ / (to + suffix));
    }
  }

  // Every entry of the folder with its bytes (or its kind, for anything but a regular file).
  std::map<std::string, std::string> Snapshot() const {
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::directory_iterator(dir_)) {
      std::string content = "<not a regular file>";
      if (entry.is_regular_file()) {
        std::ifstream in(entry.path(), std::ios::binary);
        content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      }
      entries[entry.path().filename().string()] = content;
    }
    return entries;
  }

  std::string MakeStation(const std::string& rows) {
    return MakeDatabase("S01.mtb", std::string(kCreateTable) + rows);
  }

  // Reads as the converter does, with the path in a 512-byte blank-padded text.
  StationReadResult Read(const std::string& path) {
    FixedText source(512);
    Assign(source, path);
    const StationReadResult result = ReadStationRecord(source.view(), db_, record_);
    EXPECT_EQ(db_.connection, nullptr);
    EXPECT_EQ(db_.statement, nullptr);
    return result;
  }

  // A record whose every field differs from what any fixture row gives.
  static StationRecord Sentinel() {
    StationRecord r;
    Assign(r.lineName, "sentinel");
    r.station = r.hxSensorSN = r.hySensorSN = r.hzSensorSN = r.eGain = r.hGain = -99;
    r.exAzimuth = r.exLength = r.exAC = r.exDC = r.exRes = -99.0;
    r.eyLength = r.eyAC = r.eyDC = r.eyRes = -99.0;
    for (std::int32_t& t : r.channelType)
      t = -99;
    Assign(r.startGPSTime, "sentinel");
    return r;
  }

  void ExpectAllNull() const {
    EXPECT_EQ(record_.lineName.view(), std::string(24, ' '));
    EXPECT_EQ(record_.station, 0);
    for (double v : {record_.exAzimuth, record_.exLength, record_.exAC, record_.exDC, record_.exRes,
                     record_.eyLength, record_.eyAC, record_.eyDC, record_.eyRes}) {
      EXPECT_EQ(v, 0.0);
    }
    for (std::int32_t v : {record_.hxSensorSN, record_.hySensorSN, record_.hzSensorSN,
                           record_.channelType[0], record_.channelType[1], record_.channelType[2],
                           record_.channelType[3], record_.eGain, record_.hGain}) {
      EXPECT_EQ(v, 0);
    }
    EXPECT_EQ(record_.startGPSTime.view(), std::string(32, ' '));
  }

  void ExpectUntouched() const {
    EXPECT_EQ(Trim(record_.lineName), "sentinel");
    EXPECT_EQ(record_.station, -99);
    EXPECT_EQ(record_.channelType[3], -99);
    EXPECT_EQ(Trim(record_.startGPSTime), "sentinel");
  }

  fs::path dir_;
  StationDatabase db_;
  StationRecord record_ = Sentinel();
};

TEST_F(StationReader, ReadsEveryColumnOfTheRow) {
  ASSERT_EQ(Read(MakeStation(kTypicalRow)), StationReadResult::kRead);
  EXPECT_EQ(record_.lineName.view(), "L12" + std::string(21, ' '));
  EXPECT_EQ(record_.station, 1234);
  EXPECT_EQ(record_.exAzimuth, 10.5);
  EXPECT_EQ(record_.exLength, 50.0);
  EXPECT_EQ(record_.exAC, 0.12);
  EXPECT_EQ(record_.exDC, -0.05);
  EXPECT_EQ(record_.exRes, 1.5);
  EXPECT_EQ(record_.eyLength, 60.25);
  EXPECT_EQ(record_.eyAC, 0.3);
  EXPECT_EQ(record_.eyDC, -0.4);
  EXPECT_EQ(record_.eyRes, 2.5);
  EXPECT_EQ(record_.hxSensorSN, 1001);
  EXPECT_EQ(record_.hySensorSN, 1002);
  EXPECT_EQ(record_.hzSensorSN, 1003);
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(record_.channelType[i], i + 1);
  EXPECT_EQ(record_.eGain, 8);
  EXPECT_EQ(record_.hGain, 2);
  EXPECT_EQ(record_.startGPSTime.view(), "2019-05-12 10:30:00" + std::string(13, ' '));
}

TEST_F(StationReader, NullColumnsReadAsZeroAndBlanks) {
  ASSERT_EQ(Read(MakeStation("INSERT INTO stationInfo DEFAULT VALUES;")), StationReadResult::kRead);
  ExpectAllNull();
}

TEST_F(StationReader, ValuesOfOtherStorageTypesFollowSQLiteConversions) {
  // Columns without a declared type keep every value as it was stored.
  const std::string table =
      "CREATE TABLE stationInfo (lineName, station, exAzimuth, exLength, exAC, exDC, exRes, "
      "eyLength, eyAC, eyDC, eyRes, hxSensorSN, hySensorSN, hzSensorSN, channel1Type, "
      "channel2Type, channel3Type, channel4Type, eGain, hGain, startGPSTime);";
  const std::string row =
      "INSERT INTO stationInfo VALUES (123, '42', '10.5', 50, '7abc', X'41', 1.5, 'x', 0, 0, 0, "
      "1001.9, -1001.9, 5000000000, '3', ' 4', 2.0, '', 4, 2, 20190512);";
  ASSERT_EQ(Read(MakeDatabase("S01.mtb", table + row)), StationReadResult::kRead);
  EXPECT_EQ(record_.lineName.view(), "123" + std::string(21, ' ')); // an integer as text
  EXPECT_EQ(record_.station, 42);                                   // text as integer
  EXPECT_EQ(record_.exAzimuth, 10.5);                               // text as real
  EXPECT_EQ(record_.exLength, 50.0);                                // integer as real
  EXPECT_EQ(record_.exAC, 7.0);                                     // the numeric prefix
  EXPECT_EQ(record_.exDC, 0.0);                                     // a blob "A"
  EXPECT_EQ(record_.eyLength, 0.0);                                 // text without a number
  EXPECT_EQ(record_.hxSensorSN, 1001);                              // real truncated
  EXPECT_EQ(record_.hySensorSN, -1001);
  EXPECT_EQ(record_.hzSensorSN, 705032704); // 5000000000, low 32 bits
  EXPECT_EQ(record_.channelType[0], 3);
  EXPECT_EQ(record_.channelType[1], 4);
  EXPECT_EQ(record_.channelType[2], 2);
  EXPECT_EQ(record_.channelType[3], 0);
  EXPECT_EQ(record_.startGPSTime.view(), "20190512" + std::string(24, ' '));
}

TEST_F(StationReader, TextColumnsAreCutOrPaddedToTheirWidths) {
  const std::string thirty = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123";
  const std::string longTime = "2019-05-12 10:30:00.000000000 UTC+00"; // 36 bytes
  ASSERT_EQ(Read(MakeStation("INSERT INTO stationInfo (lineName, startGPSTime) VALUES ('" + thirty +
                             "', '" + longTime + "');")),
            StationReadResult::kRead);
  EXPECT_EQ(record_.lineName.view(), thirty.substr(0, 24));
  EXPECT_EQ(record_.startGPSTime.view(), longTime.substr(0, 32));
}

TEST_F(StationReader, TextIsCopiedAsUtf8BytesAndMayBeCutInsideACharacter) {
  // 23 ASCII bytes and a two-byte character: the cut keeps only its first byte.
  const std::string name = std::string(23, 'a') + "\xC3\xA9";
  ASSERT_EQ(Read(MakeStation("INSERT INTO stationInfo (lineName) VALUES ('" + name + "');")),
            StationReadResult::kRead);
  EXPECT_EQ(record_.lineName.view(), name.substr(0, 24));
}

TEST_F(StationReader, EmptyTextReadsAsBlanks) {
  ASSERT_EQ(Read(MakeStation("INSERT INTO stationInfo (lineName, startGPSTime) VALUES ('', '');")),
            StationReadResult::kRead);
  EXPECT_EQ(record_.lineName.view(), std::string(24, ' '));
  EXPECT_EQ(record_.startGPSTime.view(), std::string(32, ' '));
}

TEST_F(StationReader, OnlyTheFirstRowIsRead) {
  ASSERT_EQ(Read(MakeStation("INSERT INTO stationInfo (station) VALUES (1);"
                             "INSERT INTO stationInfo (station) VALUES (2);")),
            StationReadResult::kRead);
  EXPECT_EQ(record_.station, 1);
}

TEST_F(StationReader, FailuresByReasonLeaveTheRecordUntouched) {
  struct Case {
    const char* name;
    std::string sql;
    StationReadResult expected;
  };
  const std::string withoutHGain = [] {
    std::string t = kCreateTable;
    t.erase(t.find("hGain INTEGER, "), std::string("hGain INTEGER, ").size());
    return t;
  }();
  const std::vector<Case> cases = {
      {"empty table", kCreateTable, StationReadResult::kNoRow},
      {"missing column", withoutHGain + "INSERT INTO stationInfo (station) VALUES (1);",
       StationReadResult::kPrepareFailed},
      {"no table", "CREATE TABLE other (x);", StationReadResult::kPrepareFailed},
      {"empty database", "", StationReadResult::kPrepareFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    record_ = Sentinel();
    const std::string path = MakeDatabase(std::string(c.name) + ".mtb", c.sql);
    EXPECT_EQ(Read(path), c.expected);
    ExpectUntouched();
  }
}

TEST_F(StationReader, AFileThatIsNoDatabaseFailsToPrepare) {
  const fs::path path = dir_ / "junk.mtb";
  std::ofstream(path) << std::string(4096, 'x');
  EXPECT_EQ(Read(path.string()), StationReadResult::kPrepareFailed);
  ExpectUntouched();
  EXPECT_EQ(fs::file_size(path), 4096u); // nothing written to it
}

TEST_F(StationReader, AMissingFileFailsToOpenAndIsNotCreated) {
  const fs::path path = dir_ / "absent.mtb";
  EXPECT_EQ(Read(path.string()), StationReadResult::kOpenFailed);
  ExpectUntouched();
  EXPECT_FALSE(fs::exists(path));
  EXPECT_TRUE(fs::is_empty(dir_));
}

TEST_F(StationReader, LeadingBlanksStayPartOfThePath) {
  const std::string path = MakeStation(kTypicalRow);
  EXPECT_EQ(Read(" " + path), StationReadResult::kOpenFailed);
  EXPECT_FALSE(fs::exists(" " + path));
}

TEST_F(StationReader, TrailingBlanksAreNotPartOfThePath) {
  const std::string path = MakeStation(kTypicalRow);
  FixedText source(512);
  Assign(source, path);
  ASSERT_EQ(ReadStationRecord(source.view(), db_, record_), StationReadResult::kRead);
  EXPECT_EQ(db_.utf8Path, path);
  EXPECT_EQ(record_.station, 1234);
}

TEST_F(StationReader, NonAsciiPathBytesPassThrough) {
  const std::string name = "Station \xC3\xA9t\xC3\xA9.mtb"; // UTF-8, as the file system holds it
  const std::string path = MakeDatabase(name, std::string(kCreateTable) + kTypicalRow);
  ASSERT_EQ(Read(path), StationReadResult::kRead);
  EXPECT_EQ(db_.utf8Path, path);
  EXPECT_EQ(record_.station, 1234);
}

TEST_F(StationReader, AFailedStepHasItsOwnReasonAndSQLitesMessage) {
  // The view's integer overflow makes the step itself fail after a good prepare.
  std::string view = "CREATE VIEW stationInfo AS SELECT 'L12' AS lineName";
  for (const char* column :
       {"station", "exAzimuth", "exLength", "exAC", "exDC", "exRes", "eyLength", "eyAC", "eyDC",
        "eyRes", "hxSensorSN", "hySensorSN", "hzSensorSN", "channel1Type", "channel2Type",
        "channel3Type", "channel4Type", "eGain", "hGain"}) {
    view += std::string(", 1 AS ") + column;
  }
  view += ", abs(-9223372036854775808) AS startGPSTime;";
  FixedText source(512);
  Assign(source, MakeDatabase("S01.mtb", view));
  ASSERT_EQ(ReadStationRecord(source.view(), db_, record_), StationReadResult::kStepFailed);
  ExpectUntouched();
  EXPECT_EQ(db_.code, SQLITE_ERROR);
  EXPECT_EQ(db_.message, "integer overflow");
  EXPECT_EQ(db_.connection, nullptr);
  // sqlite3_finalize repeats the step's error, so the statement handle is not cleared: only a
  // release that answers SQLITE_OK clears a handle. The next call starts from null again.
  EXPECT_NE(db_.statement, nullptr);
  record_ = Sentinel();
  EXPECT_EQ(Read((dir_ / "absent.mtb").string()), StationReadResult::kOpenFailed);
  EXPECT_EQ(db_.message, "unable to open database file");
}

// Databases as another program or a crash leaves them, each made from a typical recording
// (station 1234) by SQLite itself. None may be rolled back, checkpointed or otherwise written.
class DatabaseStates : public StationReader {
protected:
  void SetUp() override {
    StationReader::SetUp();
    MakeDatabase("S01.mtb", std::string(kCreateTable) + kTypicalRow);
  }

  // H01: an interrupted change (station 909, and padding that makes it spill into the file):
  // copied while its transaction is open, the copy's journal is hot.
  void MakeHotJournal() {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((dir_ / "S01.mtb").string().c_str(), &db), SQLITE_OK);
    Exec(db, "PRAGMA cache_size=10; BEGIN; UPDATE stationInfo SET station=909;"
             "CREATE TABLE padding(x);");
    for (int i = 0; i < 64; ++i)
      Exec(db, "INSERT INTO padding VALUES (zeroblob(4096));");
    CopyWithCompanions("S01.mtb", "H01.mtb");
    Exec(db, "ROLLBACK;");
    EXPECT_EQ(sqlite3_close(db), SQLITE_OK);
    ASSERT_GT(fs::file_size(dir_ / "H01.mtb-journal"), 0u);
  }

  // W01: write-ahead log mode with a committed change (station 202) still in the log, copied
  // with its log and shared memory before any checkpoint; V01 the same without the -shm file.
  void MakeLog() {
    fs::copy_file(dir_ / "S01.mtb", dir_ / "L01.mtb");
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((dir_ / "L01.mtb").string().c_str(), &db), SQLITE_OK);
    Exec(db, "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;"
             "UPDATE stationInfo SET station=202;");
    CopyWithCompanions("L01.mtb", "W01.mtb");
    CopyWithCompanions("L01.mtb", "V01.mtb");
    fs::remove(dir_ / "V01.mtb-shm");
    Exec(db, "PRAGMA journal_mode=DELETE;");
    EXPECT_EQ(sqlite3_close(db), SQLITE_OK);
  }

  // An 80-byte rollback journal whose end names `target` as its super-journal: rolled back, it
  // would have SQLite delete `target`.
  void WriteSuperJournal(const std::string& journal, const std::string& target) {
    const std::uint8_t magic[8] = {0xd9, 0xd5, 0x05, 0xf9, 0x20, 0xa1, 0x63, 0xd7};
    std::string bytes(80, '\0');
    bytes[0] = 1; // a non-zero first byte: hot
    std::uint32_t sum = 0;
    for (char c : target)
      sum += static_cast<std::uint8_t>(c);
    std::string tail = target;
    for (std::uint32_t v : {static_cast<std::uint32_t>(target.size()), sum}) {
      for (int shift = 24; shift >= 0; shift -= 8)
        tail.push_back(static_cast<char>(v >> shift));
    }
    tail.append(reinterpret_cast<const char*>(magic), 8);
    bytes.replace(bytes.size() - tail.size(), tail.size(), tail);
    std::ofstream(dir_ / journal, std::ios::binary) << bytes;
  }
};

TEST_F(DatabaseStates, AreReadAsCommittedOrSkippedWithoutAByteChanging) {
  MakeHotJournal();
  MakeLog();
  std::ofstream(dir_ / "notes.txt") << "my notes";
  fs::copy_file(dir_ / "S01.mtb", dir_ / "J01.mtb");
  WriteSuperJournal("J01.mtb-journal", (dir_ / "notes.txt").string());
  std::ofstream(dir_ / "E01.mtb").close();
  fs::copy_file(dir_ / "H01.mtb-journal", dir_ / "E01.mtb-journal");
  std::ofstream(dir_ / "E02.mtb").close();
  fs::copy_file(dir_ / "W01.mtb-wal", dir_ / "E02.mtb-wal");
  fs::copy_file(dir_ / "S01.mtb", dir_ / "Z01.mtb");
  std::ofstream(dir_ / "Z01.mtb-journal").close(); // empty: not hot

  struct Case {
    const char* name;
    StationReadResult expected;
    std::int32_t station; // when read
    int code;             // SQLite's code when not read
  };
  const Case cases[] = {
      {"S01.mtb", StationReadResult::kRead, 1234, 0},
      {"H01.mtb", StationReadResult::kHotJournal, 0, SQLITE_READONLY_ROLLBACK},
      {"J01.mtb", StationReadResult::kHotJournal, 0, SQLITE_READONLY_ROLLBACK},
      {"W01.mtb", StationReadResult::kRead, 202, 0},
      {"V01.mtb", StationReadResult::kRead, 202, 0},
      {"E01.mtb", StationReadResult::kPrepareFailed, 0, SQLITE_ERROR},
      {"E02.mtb", StationReadResult::kPrepareFailed, 0, SQLITE_ERROR},
      {"Z01.mtb", StationReadResult::kRead, 1234, 0},
  };
  const auto before = Snapshot();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    record_ = Sentinel();
    EXPECT_EQ(Read((dir_ / c.name).string()), c.expected) << db_.message;
    EXPECT_EQ(db_.code, c.code);
    if (c.expected == StationReadResult::kRead) {
      EXPECT_EQ(record_.station, c.station);
    } else {
      ExpectUntouched();
      EXPECT_FALSE(db_.message.empty());
    }
    EXPECT_TRUE(Snapshot() == before) << "the read changed the folder";
  }
}

TEST_F(DatabaseStates, OnlyADatabaseWithoutJournalOrLogIsReadAsImmutable) {
  MakeLog();
  EXPECT_EQ(Read((dir_ / "S01.mtb").string()), StationReadResult::kRead);
  EXPECT_NE(db_.uri.find("?immutable=1"), std::string::npos) << db_.uri;
  EXPECT_EQ(Read((dir_ / "W01.mtb").string()), StationReadResult::kRead);
  EXPECT_EQ(db_.uri.find('?'), std::string::npos) << db_.uri;
}

// A log whose header SQLite rejects holds no change: SQLite's own reading of such a log is the
// database as it is, at once (no index rebuilt and slept over again and again). A log whose
// frames do not follow its header (salts or checksums) holds none of them either.
TEST_F(DatabaseStates, ALogWhoseHeaderOrFramesAreDamagedHoldsNothing) {
  MakeLog();
  std::string log;
  {
    std::ifstream in(dir_ / "W01.mtb-wal", std::ios::binary);
    log.assign(std::istreambuf_iterator<char>(in), {});
  }
  ASSERT_GT(log.size(), 32u + 24u);
  const struct {
    const char* what;
    std::size_t at; // the byte changed
    char value;     // its new value (0: all its bits flipped)
  } kDamages[] = {
      {"magic number", 0, 0},     {"page size of 1", 8, 0x00},       {"header salt", 16, 0},
      {"header checksum", 24, 0}, {"first frame's salt", 32 + 8, 0},
  };
  for (const auto& damage : kDamages) {
    SCOPED_TRACE(damage.what);
    std::string bytes = log;
    bytes[damage.at] = damage.value != 0 ? damage.value : static_cast<char>(~bytes[damage.at]);
    if (damage.at == 8) bytes.replace(8, 4, std::string("\0\0\0\1", 4));
    fs::copy_file(dir_ / "S01.mtb", dir_ / "D01.mtb", fs::copy_options::overwrite_existing);
    std::ofstream(dir_ / "D01.mtb-wal", std::ios::binary) << bytes;
    const auto before = Snapshot();
    EXPECT_EQ(Read((dir_ / "D01.mtb").string()), StationReadResult::kRead) << db_.message;
    EXPECT_EQ(record_.station, 1234);
    EXPECT_EQ(db_.attempts, 1);
    EXPECT_TRUE(Snapshot() == before) << "the read changed the folder";
  }
  // Not a log at all: 64 bytes of 0x5A, as a log that is a link to a band file has.
  std::ofstream(dir_ / "S01.mtb-wal", std::ios::binary) << std::string(64, '\x5A');
  const auto before = Snapshot();
  EXPECT_EQ(Read((dir_ / "S01.mtb").string()), StationReadResult::kRead) << db_.message;
  EXPECT_EQ(record_.station, 1234);
  EXPECT_TRUE(Snapshot() == before) << "the read changed the folder";
}

// The writer's index of its log (-shm) is read through a copy where it describes the log, and the
// log read whole where it does not: either way the row of the last commit, and nothing changed.
// L01 is in log mode with its writer's connection open: commits of station 202 and 303 in the log,
// no checkpoint. Copies of its files taken at chosen moments make the cases a writer that stopped
// leaves.
class LogIndex : public StationReader {
protected:
  void SetUp() override {
    StationReader::SetUp();
    MakeDatabase("L01.mtb", std::string(kCreateTable) + kTypicalRow);
    ASSERT_EQ(sqlite3_open((dir_ / "L01.mtb").string().c_str(), &writer_), SQLITE_OK);
    Exec(writer_, "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;"
                  "UPDATE stationInfo SET station=202;");
    indexAt202_ = Bytes("L01.mtb-shm");
    Exec(writer_, "UPDATE stationInfo SET station=303;");
  }
  void TearDown() override {
    if (writer_ != nullptr) sqlite3_close(writer_);
    StationReader::TearDown();
  }

  std::string Bytes(const std::string& name) const {
    std::ifstream in(dir_ / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  void Write(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ / name, std::ios::binary | std::ios::trunc) << bytes;
  }
  // C01: the database, the log and, as -shm, `index`.
  void CopyWithIndex(const std::string& index) {
    for (const char* suffix : {"", "-wal"}) {
      fs::copy_file(dir_ / (std::string("L01.mtb") + suffix),
                    dir_ / (std::string("C01.mtb") + suffix), fs::copy_options::overwrite_existing);
    }
    Write("C01.mtb-shm", index);
  }

  sqlite3* writer_ = nullptr;
  std::string indexAt202_; // the index as it was after the first commit
};

TEST_F(LogIndex, IsReadThroughWhereItDescribesTheLogAndTheLogWholeWhereNot) {
  const std::string index = Bytes("L01.mtb-shm");
  ASSERT_GE(index.size(), 32768u);
  std::string slotOutOfRange = index;
  slotOutOfRange[16384 + 2 * 100] = '\xff'; // a hash slot naming frame 65535 of region 0
  slotOutOfRange[16384 + 2 * 100 + 1] = '\xff';
  std::string otherGeneration = index;
  for (std::size_t at : {32u, 32u + 48u}) // the salts in both copies of the header
    otherGeneration[at] = static_cast<char>(~otherGeneration[at]);
  std::string torn = index; // the header's two copies differ
  torn[16] = static_cast<char>(torn[16] + 1);
  const struct {
    const char* what;
    std::string index;
    bool throughIndex;
  } kCases[] = {
      {"the writer's index", index, true},
      {"the index of an earlier commit than the log's last", indexAt202_, false},
      {"a hash slot out of its region's range", slotOutOfRange, false},
      {"another generation's salts", otherGeneration, false},
      {"a header whose copies differ", torn, false},
      {"cut to 3 bytes, as a new writer cuts it", index.substr(0, 3), false},
      {"empty", "", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    CopyWithIndex(c.index);
    const auto before = Snapshot();
    record_ = Sentinel();
    EXPECT_EQ(Read((dir_ / "C01.mtb").string()), StationReadResult::kRead) << db_.message;
    EXPECT_EQ(record_.station, 303);
    EXPECT_EQ(db_.attempts, 1);
    EXPECT_EQ(db_.vfs.account().writersIndex, c.throughIndex);
    EXPECT_TRUE(Snapshot() == before) << "the read changed the folder";
  }
}

// With its writer at work: the last commit, never the change in hand, and nothing held once the
// read is over: the writer checkpoints and cuts its log to nothing straight after.
TEST_F(LogIndex, AWritersChangeInHandIsNotReadAndTheWriterIsNotHeldBack) {
  record_ = Sentinel();
  EXPECT_EQ(Read((dir_ / "L01.mtb").string()), StationReadResult::kRead) << db_.message;
  EXPECT_EQ(record_.station, 303);
  EXPECT_TRUE(db_.vfs.account().writersIndex);

  Exec(writer_, "PRAGMA cache_size=1; BEGIN IMMEDIATE; UPDATE stationInfo SET station=404;"
                "CREATE TABLE padding(x);");
  for (int i = 0; i < 16; ++i) // spilled into the log before the commit
    Exec(writer_, "INSERT INTO padding VALUES (zeroblob(4096));");
  record_ = Sentinel();
  EXPECT_EQ(Read((dir_ / "L01.mtb").string()), StationReadResult::kRead) << db_.message;
  EXPECT_EQ(record_.station, 303);
  Exec(writer_, "COMMIT;");

  record_ = Sentinel();
  EXPECT_EQ(Read((dir_ / "L01.mtb").string()), StationReadResult::kRead) << db_.message;
  EXPECT_EQ(record_.station, 404);
  sqlite3_stmt* checkpoint = nullptr;
  ASSERT_EQ(
      sqlite3_prepare_v2(writer_, "PRAGMA wal_checkpoint(TRUNCATE)", -1, &checkpoint, nullptr),
      SQLITE_OK);
  ASSERT_EQ(sqlite3_step(checkpoint), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(checkpoint, 0), 0) << "the checkpoint was held back";
  sqlite3_finalize(checkpoint);
  EXPECT_EQ(fs::file_size(dir_ / "L01.mtb-wal"), 0u);

  record_ = Sentinel(); // and the log cut to nothing is read as such
  EXPECT_EQ(Read((dir_ / "L01.mtb").string()), StationReadResult::kRead) << db_.message;
  EXPECT_EQ(record_.station, 404);
}

// A database reached through a symbolic link (the file itself, or a folder on its path) is read:
// SQLite's full path name follows the link and says so with SQLITE_OK_SYMLINK, no failure.
TEST_F(StationReader, ReadsADatabaseReachedThroughALink) {
  MakeStation(kTypicalRow);
  fs::create_symlink("S01.mtb", dir_ / "linked.mtb");
  fs::create_directory_symlink(dir_, dir_ / "folder");
  for (const fs::path& path : {dir_ / "linked.mtb", dir_ / "folder" / "S01.mtb"}) {
    SCOPED_TRACE(path.string());
    record_ = Sentinel();
    EXPECT_EQ(Read(path.string()), StationReadResult::kRead) << db_.message;
    EXPECT_EQ(record_.station, 1234);
  }
}

TEST_F(StationReader, AQueryPastItsWorkBudgetHasItsOwnReason) {
  std::string view = "CREATE VIEW stationInfo AS WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL "
                     "SELECT x+1 FROM n) SELECT x AS lineName";
  for (const char* column :
       {"station",      "exAzimuth",    "exLength",   "exAC",         "exDC",
        "exRes",        "eyLength",     "eyAC",       "eyDC",         "eyRes",
        "hxSensorSN",   "hySensorSN",   "hzSensorSN", "channel1Type", "channel2Type",
        "channel3Type", "channel4Type", "eGain",      "hGain",        "startGPSTime"}) {
    view += std::string(", x AS ") + column;
  }
  view += " FROM n WHERE x < 0;";
  FixedText source(512);
  Assign(source, MakeDatabase("S01.mtb", view));
  EXPECT_EQ(ReadStationRecord(source.view(), db_, record_), StationReadResult::kOverBudget);
  EXPECT_EQ(db_.connection, nullptr);
  ExpectUntouched();
  EXPECT_EQ(db_.code, SQLITE_INTERRUPT);
  EXPECT_EQ(db_.message, "interrupted");
}

TEST(StationReaderResult, ToStringNamesEveryReasonDistinctly) {
  const StationReadResult all[] = {
      StationReadResult::kRead,       StationReadResult::kPathNotConvertible,
      StationReadResult::kOpenFailed, StationReadResult::kPrepareFailed,
      StationReadResult::kNoRow,      StationReadResult::kHotJournal,
      StationReadResult::kStepFailed, StationReadResult::kOverBudget,
      StationReadResult::kOutOfMemory};
  std::set<std::string> names;
  for (StationReadResult r : all) {
    EXPECT_STRNE(ToString(r), "?");
    names.insert(ToString(r));
  }
  EXPECT_EQ(names.size(), std::size(all));
}

TEST(StationReaderResult, EveryReasonHasItsTextAndItsCode) {
  struct Case {
    StationReadResult result;
    const char* text;
    const char* code;
  };
  // Written out by hand: the texts k7 prints and the codes its JSON gives.
  const Case cases[] = {
      {StationReadResult::kRead, "station row read", "read"},
      {StationReadResult::kPathNotConvertible, "path cannot be converted to UTF-8",
       "path_not_convertible"},
      {StationReadResult::kOpenFailed, "database cannot be opened", "open_failed"},
      {StationReadResult::kPrepareFailed, "station query cannot be prepared", "prepare_failed"},
      {StationReadResult::kNoRow, "stationInfo has no row", "no_row"},
      {StationReadResult::kHotJournal,
       "hot journal beside the database: an interrupted change, not undone", "hot_journal"},
      {StationReadResult::kStepFailed, "the station row cannot be read", "step_failed"},
      {StationReadResult::kOverBudget, "the station query ran past its work budget", "over_budget"},
      {StationReadResult::kOutOfMemory, "out of memory", "out_of_memory"},
      {StationReadResult::kLockedByWriter, "database is locked by a program writing it",
       "locked_by_writer"},
      {StationReadResult::kChangedWhileRead, "database changed while it was read",
       "changed_while_read"},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(ToString(c.result), c.text);
    EXPECT_STREQ(ReasonCode(c.result), c.code);
  }
}

TEST(StationQuery, IsTheOneStatementWithItsColumnsInOrder) {
  const std::string written =
      "SELECT lineName,station,exAzimuth,exLength,exAC,exDC,exRes,eyLength,eyAC,eyDC,eyRes,"
      "hxSensorSN,hySensorSN,hzSensorSN,channel1Type,channel2Type,channel3Type,channel4Type,"
      "eGain,hGain,startGPSTime FROM stationInfo";
  EXPECT_EQ(std::string(kStationQuery.data()), written);
  EXPECT_EQ(kStationQueryBytes, 211); // the terminator included
  EXPECT_EQ(kStationQuery[210], '\0');
  EXPECT_STREQ(kStationColumns[kStation], "station");
  EXPECT_STREQ(kStationColumns[kChannel1Type + 3], "channel4Type");
  EXPECT_STREQ(kStationColumns[kEGain], "eGain");
  EXPECT_STREQ(kStationColumns[kStartGPSTime], "startGPSTime");
}

} // namespace
} // namespace pyx
