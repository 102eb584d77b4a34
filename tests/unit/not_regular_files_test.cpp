// Anything but a regular file in place of a band file or a recording database (a FIFO, a
// character device, a socket, a directory) counts as a file that cannot be opened, and finding
// that out never blocks: a FIFO without a writer would hold a plain open for good. CTest's
// timeout is only the safety net; each case asserts what the open answers.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "platform/band_file.h"
#include "platform/read_only_file.h"
#include "station/station_reader.h"
#include "text/fixed_text.h"

namespace pyx {
namespace {

namespace fs = std::filesystem;

class NotRegularFiles : public testing::Test {
protected:
  void SetUp() override {
    static std::atomic<int> counter{0};
    std::random_device random;
    dir_ = fs::temp_directory_path() /
           ("pyx_special_" + std::to_string(random()) + "_" + std::to_string(counter++));
    fs::create_directories(dir_);
    ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0644), 0);
    fs::create_directory(dir_ / "directory");
    fs::create_symlink("/dev/zero", dir_ / "device");
    MakeSocket(Path("socket"));
    std::ofstream(dir_ / "regular") << "sixteen bytes...";
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  static void MakeSocket(const std::string& path) {
    const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(s, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(s);
  }

  fs::path dir_;
};

constexpr const char* kNotRegular[] = {"fifo", "directory", "device", "socket"};

TEST_F(NotRegularFiles, CannotBeOpenedAsBandFiles) {
  BandFile file;
  for (const char* name : kNotRegular) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(file.Open(Path(name)));
  }
  ASSERT_TRUE(file.Open(Path("regular")));
  EXPECT_EQ(file.Remaining(), 16u);
  char bytes[16];
  EXPECT_EQ(file.ReadExact(bytes, sizeof bytes), ReadStatus::kOk); // blocking reads again
  EXPECT_EQ(std::string(bytes, 16), "sixteen bytes...");
}

TEST_F(NotRegularFiles, CannotBeOpenedOrSeenAsDatabaseFiles) {
  ReadOnlyFile file;
  for (const char* name : kNotRegular) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(file.Open(Path(name).c_str()));
    EXPECT_FALSE(RegularFileExists(Path(name).c_str()));
  }
  EXPECT_FALSE(RegularFileExists(Path("absent").c_str()));
  EXPECT_TRUE(RegularFileExists(Path("regular").c_str()));
  ASSERT_TRUE(file.Open(Path("regular").c_str()));
  char bytes[20];
  std::size_t done = 0;
  ASSERT_TRUE(file.ReadAt(8, bytes, sizeof bytes, done));
  EXPECT_EQ(std::string(bytes, done), "bytes...");
}

// "device" is a link to a character device: followed, and refused by its type at the open.
TEST_F(NotRegularFiles, InPlaceOfTheDatabaseCannotBeOpened) {
  StationDatabase db;
  StationRecord record;
  for (const char* name : kNotRegular) {
    SCOPED_TRACE(name);
    FixedText source(512);
    Assign(source, Path(name));
    EXPECT_EQ(ReadStationRecord(source.view(), db, record), StationReadResult::kOpenFailed);
    EXPECT_EQ(db.connection, nullptr);
  }
}

TEST_F(NotRegularFiles, BesideTheDatabaseAreNoJournalOrLog) {
  // A journal or log that is no regular file cannot be one: the database is read as it is.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(Path("S01.mtb").c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db,
                         "CREATE TABLE stationInfo(lineName, station, exAzimuth, exLength, exAC, "
                         "exDC, exRes, eyLength, eyAC, eyDC, eyRes, hxSensorSN, hySensorSN, "
                         "hzSensorSN, channel1Type, channel2Type, channel3Type, channel4Type, "
                         "eGain, hGain, startGPSTime); INSERT INTO stationInfo(station) VALUES (7)",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  ASSERT_EQ(sqlite3_close(db), SQLITE_OK);
  for (const char* name : kNotRegular) {
    SCOPED_TRACE(name);
    const fs::path journal = dir_ / "S01.mtb-journal";
    const fs::path log = dir_ / "S01.mtb-wal";
    fs::rename(dir_ / name, journal);
    MakeSocket(log.string());
    StationDatabase station;
    StationRecord record;
    FixedText source(512);
    Assign(source, Path("S01.mtb"));
    EXPECT_EQ(ReadStationRecord(source.view(), station, record), StationReadResult::kRead);
    EXPECT_EQ(record.station, 7);
    EXPECT_NE(station.uri.find("?immutable=1"), std::string::npos) << station.uri;
    fs::rename(journal, dir_ / name);
    fs::remove(log);
  }
}

} // namespace
} // namespace pyx
