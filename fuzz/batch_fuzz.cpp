// Fuzzing a whole batch: an import request, a recording database and its band files, all made
// from the input, written into a folder of their own and imported through RunImport as the
// exports do, by a host whose procedures check the order of every call. Each input is imported
// twice in one session (the second batch reuses the arrays of the first) and must give the same
// calls both times; the folder must hold exactly the same files with the same bytes afterwards.
//
// Input layout (bytes from 0):
//
// clang-format off
//   offset  width  use
//   0       1      bits 0-1: entries - 1 (up to 4); bit 2: the database is raw bytes of the input;
//                  bit 3: stationInfo is a view; bit 4: a "-journal" of raw bytes lies beside it;
//                  bit 5: the callback answers 1 to the second registered file;
//                  bit 6: no result location; bit 7: the folder ends in a separator
//   1       1      entry kinds, 2 bits per entry: the recording, an empty entry, a name that
//                  names no file, the recording's name in capitals
//   2       4      channel type codes, one byte each (taken modulo 7, minus 1: -1 to 5)
//   6       4      station number, little-endian
//   10      2      electric gain, little-endian      12  2  magnetic gain, little-endian
//   14      20     start time text
//   34      ...    chunks, each a 16-bit little-endian length (cut to what is left) and its bytes:
//                  the raw database (when bit 2), the journal (when bit 4), then band files of
//                  bands 1 to 5; a length of 0xFFFF means the band file is missing
// clang-format on
//
// Any broken rule prints what was broken and aborts, which is what the fuzzer reports.
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bytes/fnv1a.h"
#include "bytes/little_endian.h"
#include "contract/host_table.h"
#include "contract/import_request.h"
#include "contract/pyx_host.h"
#include "fuzz/fuzz_check.h"
#include "import/plugin_session.h"
#include "station/series_header.h"

namespace pyx {
namespace {

namespace fs = std::filesystem;

void Require(bool holds, const char* rule, long long a = 0, long long b = 0) {
  fuzz::Require("batch", holds, rule, a, b);
}

// ---- the input's parameters --------------------------------------------------------------------

namespace input {
inline constexpr std::size_t kFlags = 0;
inline constexpr std::size_t kEntryKinds = 1;
inline constexpr std::size_t kChannelTypes = 2;
inline constexpr std::size_t kStation = 6;
inline constexpr std::size_t kEGain = 10;
inline constexpr std::size_t kHGain = 12;
inline constexpr std::size_t kStartText = 14;
inline constexpr std::size_t kStartTextBytes = 20;
inline constexpr std::size_t kChunks = 34;
inline constexpr std::uint16_t kMissing = 0xFFFF;
static_assert(kChannelTypes + 4 == kStation && kStation + 4 == kEGain);
static_assert(kHGain + 2 == kStartText && kStartText + kStartTextBytes == kChunks);
} // namespace input

enum class EntryKind { kRecording, kEmpty, kNoFile, kCapitals };
constexpr int kBands = 5;

struct Plan {
  int entries = 1;
  bool rawDatabase = false;
  bool view = false;
  bool journal = false;
  bool stopAtSecond = false;
  bool noResult = false;
  bool trailingSeparator = false;
  EntryKind kinds[4] = {};
  std::int32_t channelTypes[4] = {};
  std::int32_t station = 0;
  std::int32_t eGain = 0;
  std::int32_t hGain = 0;
  std::string startText;
  std::string_view database;
  std::string_view journalBytes;
  std::optional<std::string_view> bands[kBands];
};

class ChunkReader {
public:
  explicit ChunkReader(std::string_view rest) : rest_(rest) {}
  // The next chunk; nullopt for a chunk marked missing.
  std::optional<std::string_view> Next() {
    std::uint8_t lengthBytes[2] = {};
    const std::size_t got = std::min<std::size_t>(2, rest_.size());
    std::memcpy(lengthBytes, rest_.data(), got);
    rest_.remove_prefix(got);
    const std::uint16_t length = GetLE16(lengthBytes);
    if (length == input::kMissing) return std::nullopt;
    const std::string_view chunk = rest_.substr(0, std::min<std::size_t>(length, rest_.size()));
    rest_.remove_prefix(chunk.size());
    return chunk;
  }

private:
  std::string_view rest_;
};

Plan Decode(const std::uint8_t* data, std::size_t size) {
  Plan p;
  const std::uint8_t flags = data[input::kFlags];
  p.entries = (flags & 0x03) + 1;
  p.rawDatabase = (flags & 0x04) != 0;
  p.view = (flags & 0x08) != 0;
  p.journal = (flags & 0x10) != 0;
  p.stopAtSecond = (flags & 0x20) != 0;
  p.noResult = (flags & 0x40) != 0;
  p.trailingSeparator = (flags & 0x80) != 0;
  for (int i = 0; i < 4; ++i) {
    p.kinds[i] = static_cast<EntryKind>((data[input::kEntryKinds] >> (2 * i)) & 0x03);
    p.channelTypes[i] = data[input::kChannelTypes + i] % 7 - 1;
  }
  p.station = static_cast<std::int32_t>(GetLE32(data + input::kStation));
  p.eGain = static_cast<std::int16_t>(GetLE16(data + input::kEGain));
  p.hGain = static_cast<std::int16_t>(GetLE16(data + input::kHGain));
  p.startText.assign(reinterpret_cast<const char*>(data) + input::kStartText,
                     input::kStartTextBytes);
  ChunkReader chunks(std::string_view(reinterpret_cast<const char*>(data) + input::kChunks,
                                      size - input::kChunks));
  if (p.rawDatabase) p.database = chunks.Next().value_or(std::string_view());
  if (p.journal) p.journalBytes = chunks.Next().value_or(std::string_view());
  for (auto& band : p.bands)
    band = chunks.Next();
  return p;
}

// ---- the recording folder ----------------------------------------------------------------------

void WriteFile(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  Require(out.good(), "cannot write a file of the recording");
}

// A station database written through SQLite from the plan's fields, as a table or as a view.
void WriteStationDatabase(const fs::path& path, const Plan& p) {
  sqlite3* db = nullptr;
  Require(sqlite3_open(path.c_str(), &db) == SQLITE_OK, "cannot create the station database");
  const char* table = p.view ? "t" : "stationInfo";
  std::string sql = std::string("CREATE TABLE ") + table +
                    "(lineName TEXT, station INT, exAzimuth REAL, exLength REAL, exAC REAL, "
                    "exDC REAL, exRes REAL, eyLength REAL, eyAC REAL, eyDC REAL, eyRes REAL, "
                    "hxSensorSN INT, hySensorSN INT, hzSensorSN INT, channel1Type INT, "
                    "channel2Type INT, channel3Type INT, channel4Type INT, eGain INT, hGain INT, "
                    "startGPSTime TEXT);";
  if (p.view) sql += "CREATE VIEW stationInfo AS SELECT * FROM t;";
  Require(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK,
          "cannot create the station table");
  sqlite3_stmt* insert = nullptr;
  Require(sqlite3_prepare_v2(db,
                             (std::string("INSERT INTO ") + table +
                              " VALUES('L7',?1,12.5,50,1.25,-2.5,3,60,0.5,0.25,4,1001,1002,1003,"
                              "?2,?3,?4,?5,?6,?7,?8)")
                                 .c_str(),
                             -1, &insert, nullptr) == SQLITE_OK,
          "cannot prepare the station row");
  sqlite3_bind_int(insert, 1, p.station);
  for (int i = 0; i < 4; ++i)
    sqlite3_bind_int(insert, 2 + i, p.channelTypes[i]);
  sqlite3_bind_int(insert, 6, p.eGain);
  sqlite3_bind_int(insert, 7, p.hGain);
  sqlite3_bind_text(insert, 8, p.startText.data(), static_cast<int>(p.startText.size()),
                    SQLITE_TRANSIENT);
  Require(sqlite3_step(insert) == SQLITE_DONE, "cannot write the station row");
  sqlite3_finalize(insert);
  Require(sqlite3_close(db) == SQLITE_OK, "cannot close the station database");
}

// Every file of a folder with its bytes, by name.
using FolderImage = std::map<std::string, std::string>;

FolderImage ReadFolder(const fs::path& folder) {
  FolderImage image;
  for (const fs::directory_entry& e : fs::directory_iterator(folder)) {
    std::ifstream in(e.path(), std::ios::binary);
    image[e.path().filename().string()] =
        std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return image;
}

class RecordingFolder {
public:
  explicit RecordingFolder(const Plan& p) {
    static unsigned long runs = 0;
    folder_ = fs::temp_directory_path() /
              ("pyx_batch_fuzz_" + std::to_string(::getpid()) + "_" + std::to_string(runs++));
    std::error_code error;
    fs::remove_all(folder_, error);
    Require(fs::create_directory(folder_, error), "cannot make the temporary folder");
    const fs::path database = folder_ / "S01.mtb";
    if (p.rawDatabase) {
      WriteFile(database, p.database);
    } else {
      WriteStationDatabase(database, p);
    }
    if (p.journal) WriteFile(folder_ / "S01.mtb-journal", p.journalBytes);
    for (int b = 1; b <= kBands; ++b) {
      if (p.bands[b - 1]) {
        WriteFile(folder_ / ("S01.RTS" + std::to_string(6 - b)), *p.bands[b - 1]);
      }
    }
    WriteFile(folder_ / "notes.txt", "the user's own notes\n");
  }
  ~RecordingFolder() {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  RecordingFolder(const RecordingFolder&) = delete;
  RecordingFolder& operator=(const RecordingFolder&) = delete;

  const fs::path& path() const { return folder_; }

private:
  fs::path folder_;
};

// ---- the host ----------------------------------------------------------------------------------

// What the host received, one entry per call, with the values that matter for sameness.
struct HostLog {
  std::vector<std::string> calls;
  bool inFile = false;
  bool registered = false;
  std::int32_t channels = 0;
  int lastBand = 0;
  int files = 0;
  int registrations = 0;
  std::int32_t lastCallbackIndex = 0;
  bool stopAtSecond = false;
  bool stopped = false;
};
HostLog g_log;

std::int32_t HostBeginFile() {
  Require(!g_log.inFile, "BeginFile inside a file");
  Require(!g_log.stopped, "a file after the callback ended the batch");
  g_log.inFile = true;
  g_log.registered = false;
  g_log.channels = 0;
  g_log.lastBand = 0;
  ++g_log.files;
  g_log.calls.push_back("BeginFile");
  return 0;
}

std::int32_t HostEndFile() {
  Require(g_log.inFile, "EndFile without BeginFile");
  g_log.inFile = false;
  g_log.calls.push_back("EndFile");
  return 0;
}

std::int32_t HostFinishImport() {
  Require(!g_log.inFile, "FinishImport inside a file");
  g_log.calls.push_back("FinishImport");
  return 42;
}

std::int32_t HostRegisterSeries(const std::uint8_t* header, char* reply, std::int32_t bands,
                                const double* rates, const char* labels) {
  Require(g_log.inFile, "RegisterSeries outside a file");
  Require(!g_log.registered, "a recording registered twice");
  Require(g_log.lastBand == 0, "RegisterSeries after a band was marked", g_log.lastBand);
  Require(header != nullptr && reply != nullptr && rates != nullptr && labels != nullptr,
          "RegisterSeries with a null argument");
  Require(bands == kBands, "RegisterSeries with another band count", bands);
  Require(std::memcmp(labels, "15  150 240024K 192K", 20) == 0, "the band labels differ");
  g_log.registered = true;
  g_log.channels = GetInt16(header, series_header::kNumChannels);
  Require(g_log.channels >= 1 && g_log.channels <= 4, "registered with a channel count",
          g_log.channels);
  g_log.lastBand = 1;
  ++g_log.registrations;
  const std::string name = "series-" + std::to_string(g_log.registrations);
  std::memcpy(reply, name.c_str(), name.size() + 1);
  g_log.calls.push_back("RegisterSeries " + std::to_string(Fnv1a64Of(header, kSeriesHeaderBytes)));
  return 0;
}

std::int32_t HostMarkSegment(std::int32_t band, std::int32_t seconds, std::int32_t zero,
                             std::int32_t flag) {
  Require(g_log.inFile, "MarkSegment outside a file");
  Require(band >= 1 && band <= kBands, "MarkSegment of a band outside 1..5", band);
  Require(band >= g_log.lastBand, "bands marked out of order", band, g_log.lastBand);
  Require(zero == 0 && (flag == 0 || flag == 1), "MarkSegment's fixed arguments", zero, flag);
  g_log.lastBand = band;
  g_log.calls.push_back("MarkSegment " + std::to_string(band) + " " + std::to_string(seconds) +
                        " " + std::to_string(flag));
  return 0;
}

std::int32_t HostPutSamples(const float* samples, std::int32_t channels, std::int32_t scans) {
  Require(g_log.inFile, "PutSamples outside a file");
  Require(samples != nullptr, "PutSamples with a null block");
  Require(g_log.lastBand >= 1, "PutSamples before registration or a mark");
  Require(channels >= 1 && channels <= 4, "PutSamples with a channel count", channels);
  Require(!g_log.registered || channels == g_log.channels, "PutSamples with another channel count",
          channels, g_log.channels);
  Require(scans >= 0, "PutSamples with negative scans", scans);
  const std::size_t bytes =
      sizeof(float) * static_cast<std::size_t>(channels) * static_cast<std::size_t>(scans);
  g_log.calls.push_back("PutSamples " + std::to_string(channels) + " " + std::to_string(scans) +
                        " " + std::to_string(Fnv1a64Of(samples, bytes)));
  return 0;
}

std::int32_t Callback(std::int32_t index, const char* name, std::uint32_t userData) {
  Require(!g_log.inFile, "the callback inside a file");
  Require(index > g_log.lastCallbackIndex, "callback indices not ascending", index,
          g_log.lastCallbackIndex);
  Require(userData == 0x5EED, "the callback's userData", userData);
  Require(std::memcmp(name, "series-", 7) == 0, "the callback's name is not the host's reply");
  g_log.lastCallbackIndex = index;
  g_log.calls.push_back("Callback " + std::to_string(index) + " " + std::string(name, 12));
  const bool stop = g_log.stopAtSecond && g_log.registrations == 2;
  g_log.stopped = stop;
  return stop ? 1 : 0;
}

// ---- the batch ---------------------------------------------------------------------------------

std::string EntryName(EntryKind kind) {
  switch (kind) {
  case EntryKind::kRecording:
    return "S01.mtb";
  case EntryKind::kEmpty:
    return "";
  case EntryKind::kNoFile:
    return "S02.mtb";
  case EntryKind::kCapitals:
    return "S01.MTB";
  }
  return "";
}

std::vector<std::string> RunOneBatch(PluginSession& session, const Plan& p,
                                     const std::string& folder) {
  std::vector<std::string> names;
  for (int i = 0; i < p.entries; ++i)
    names.push_back(EntryName(p.kinds[i]));
  std::vector<const char*> pointers;
  for (const std::string& n : names)
    pointers.push_back(n.c_str());

  std::int32_t result = -559038737;
  ImportRequest request{};
  request.folder = folder.c_str();
  request.fileCount = static_cast<std::int32_t>(pointers.size());
  request.fileNames = pointers.data();
  request.onFileImported = reinterpret_cast<void*>(&Callback);
  request.userData = 0x5EED;
  request.result = p.noResult ? nullptr : &result;

  g_log = HostLog{};
  g_log.stopAtSecond = p.stopAtSecond;
  RunImport(session, &request);
  Require(!g_log.inFile, "the batch ended inside a file");
  // FinishImport is asked only when there is a result location to store its answer in.
  const bool finished = !g_log.calls.empty() && g_log.calls.back() == "FinishImport";
  Require(finished != p.noResult, "FinishImport called against the result location", finished);
  Require(p.noResult || result == 42, "the result location lacks FinishImport's answer", result);
  int expectedFiles = 0;
  for (const std::string& n : names)
    expectedFiles += n.empty() ? 0 : 1;
  Require(g_log.stopped || g_log.files == expectedFiles, "files bracketed", g_log.files,
          expectedFiles);
  return std::move(g_log.calls);
}

} // namespace
} // namespace pyx

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pyx;
  if (size < input::kChunks) return 0;
  const Plan plan = Decode(data, size);
  const RecordingFolder folder(plan);
  const FolderImage before = ReadFolder(folder.path());
  const std::string folderText = folder.path().string() + (plan.trailingSeparator ? "/" : "");

  const auto session = std::make_unique<PluginSession>();
  Require(BindHost(session->host, {&HostBeginFile, &HostPutSamples, &HostEndFile, &HostFinishImport,
                                   &HostRegisterSeries, &HostMarkSegment}) == 0,
          "the host table is refused");

  const std::vector<std::string> first = RunOneBatch(*session, plan, folderText);
  const std::vector<std::string> second = RunOneBatch(*session, plan, folderText);
  Require(first == second, "a second batch in the same session gives other calls", first.size(),
          second.size());
  ShutdownSession(*session);
  Require(ReadFolder(folder.path()) == before, "the import changed the recording's folder");
  return 0;
}
