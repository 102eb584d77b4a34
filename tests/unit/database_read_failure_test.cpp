// The database's file-system requests fail in turn, as the band files' reads do: the Nth read
// (or the Nth read delivering only half its bytes), the Nth size request, the Nth existence
// request of the read-only file system fails, N = 1, 2, ... until a batch no longer reaches its
// Nth request. The requests fail in a file system of the test's own registered over the
// read-only one (tests/support/failing_vfs.h), through which the station reader opens the
// database. The batch holds a database with committed frames in its log (read through the
// log and SQLite's index in its own memory), one read as immutable, and a clean one after them.
//
// Each run must pair every BeginFile with an EndFile and end with FinishImport, and give every
// recording either its calls of the clean run (read whole) or none at all between BeginFile and
// EndFile (skipped) with a reason in its report; only the recording in which the request failed
// may be skipped, and every later one is whole. Leaks show in the sanitizer tree.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "bands/byte_source.h"
#include "contract/host_table.h"
#include "import/batch_driver.h"
#include "import/convert_file.h"
#include "import/plugin_session.h"
#include "station/series_header.h"
#include "tests/support/failing_vfs.h"
#include "tools/k7synth/presets.h"
#include "tools/k7synth/synth_recording.h"

namespace pyx {
namespace {

namespace fs = std::filesystem;
using test::VfsFaults;

std::vector<std::string>* g_calls = nullptr;

std::int32_t HostBeginFile() {
  g_calls->push_back("BeginFile");
  return 0;
}
std::int32_t HostEndFile() {
  g_calls->push_back("EndFile");
  return 0;
}
std::int32_t HostFinishImport() {
  g_calls->push_back("FinishImport");
  return 0;
}
std::int32_t HostPutSamples(const float* samples, std::int32_t channels, std::int32_t scans) {
  std::string values(reinterpret_cast<const char*>(samples),
                     static_cast<std::size_t>(channels) * scans * sizeof(float));
  g_calls->push_back("PutSamples " + std::to_string(channels) + "x" + std::to_string(scans) + " " +
                     std::to_string(std::hash<std::string>{}(values)));
  return 0;
}
std::int32_t HostMarkSegment(std::int32_t band, std::int32_t seconds, std::int32_t zero,
                             std::int32_t flag) {
  g_calls->push_back("MarkSegment " + std::to_string(band) + " " + std::to_string(seconds) + " " +
                     std::to_string(zero) + " " + std::to_string(flag));
  return 0;
}
std::int32_t HostRegisterSeries(const std::uint8_t* header, char* reply, std::int32_t,
                                const double*, const char*) {
  std::memcpy(reply, "series", 7);
  // The whole header (station number, line text, ...), so that a row read wrong would show.
  g_calls->push_back(
      "RegisterSeries station=" + std::to_string(GetInt32(header, series_header::kStationNumber)) +
      " " + std::string(reinterpret_cast<const char*>(header), kSeriesHeaderBytes));
  return 0;
}

// The plug-in's converter, keeping each recording's report.
class ReportingConverter final : public FileConverter {
public:
  ReportingConverter(const PYX_HOST& host, ConverterState& state)
      : converter_(host, state, files_), state_(state) {}
  void ConvertFile(std::string_view sourcePath, FixedText& outputName) override {
    converter_.ConvertFile(sourcePath, outputName);
    reports.push_back(state_.report);
  }
  std::vector<ConversionReport> reports;

private:
  FileByteSource files_;
  RecordingConverter converter_;
  ConverterState& state_;
};

struct BatchRun {
  std::vector<std::vector<std::string>> recordings; // the calls from each BeginFile on
  std::vector<std::string> end;                     // the calls after the last EndFile
  std::vector<ConversionReport> reports;
  bool reached = false; // the Nth request was made
};

const char* const kEntries[] = {"W01.mtb", "R01.mtb", "R02.mtb"};

class DatabaseReadFailures : public testing::Test {
protected:
  static void SetUpTestSuite() {
    folder_ = new fs::path(fs::temp_directory_path() / ("pyx_vfs_" + std::to_string(::getpid())));
    fs::remove_all(*folder_);
    fs::create_directories(*folder_);
    for (const char* name : {"R01", "R02", "W01"}) {
      k7synth::RecordingPlan plan = k7synth::PlainPlan(folder_->string(), name, 1, 2);
      for (k7synth::BandPlan& band : plan.bands)
        band.scanCount = 3;
      const k7synth::WriteResult written = k7synth::WriteRecording(plan);
      ASSERT_TRUE(written.ok) << written.error;
    }
    // W01: its database in write-ahead log mode with a committed change still in the log, long
    // enough to span overflow pages; the copies are taken while the writer holds it open.
    const fs::path w = *folder_ / "W01.mtb";
    fs::rename(w, *folder_ / "L01.mtb");
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((*folder_ / "L01.mtb").c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;"
                           "UPDATE stationInfo SET station=202, lineName='L'||hex(zeroblob(3000));",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    for (const char* suffix : {"", "-wal", "-shm"})
      fs::copy_file(*folder_ / ("L01.mtb" + std::string(suffix)), w.string() + suffix);
    ASSERT_EQ(sqlite3_close(db), SQLITE_OK);
  }
  static void TearDownTestSuite() {
    std::error_code ignored;
    fs::remove_all(*folder_, ignored);
    delete folder_;
  }

  static BatchRun Import(VfsFaults* faults) {
    BatchRun run;
    std::vector<std::string> calls;
    g_calls = &calls;
    PluginSession session;
    HostProcedures procedures;
    procedures.beginFile = &HostBeginFile;
    procedures.endFile = &HostEndFile;
    procedures.finishImport = &HostFinishImport;
    procedures.putSamples = &HostPutSamples;
    procedures.markSegment = &HostMarkSegment;
    procedures.registerSeries = &HostRegisterSeries;
    EXPECT_EQ(BindHost(session.host, procedures), 0);
    std::optional<test::FailingVfs> failing;
    if (faults != nullptr) {
      failing.emplace(session.converter.database.vfs, *faults);
      session.converter.database.openThrough = failing->name();
      EXPECT_STRNE(failing->name(), "") << "the failing file system is registered";
    }
    ReportingConverter converter(session.host, session.converter);
    const std::string folder = folder_->string();
    ImportRequest request{};
    request.folder = folder.c_str();
    request.fileCount = static_cast<std::int32_t>(std::size(kEntries));
    request.fileNames = kEntries;
    std::int32_t result = 0;
    request.result = &result;
    RunBatch(request, session.host, session.texts, converter);
    ShutdownSession(session);
    g_calls = nullptr;

    bool finished = false;
    for (const std::string& call : calls) {
      finished = finished || call == "FinishImport";
      if (!finished && call == "BeginFile") run.recordings.emplace_back();
      if (finished || run.recordings.empty()) {
        run.end.push_back(call);
      } else {
        run.recordings.back().push_back(call);
      }
    }
    run.reports = converter.reports;
    run.reached = faults != nullptr && faults->calls >= faults->failAt;
    return run;
  }

  static fs::path* folder_;
};
fs::path* DatabaseReadFailures::folder_ = nullptr;

TEST_F(DatabaseReadFailures, EachRequestFailingInTurnSkipsOnlyItsRecording) {
  const BatchRun clean = Import(nullptr);
  ASSERT_EQ(clean.recordings.size(), std::size(kEntries));
  for (std::size_t i = 0; i < clean.recordings.size(); ++i) {
    ASSERT_GT(clean.recordings[i].size(), 2u) << kEntries[i] << " is read in the clean run";
  }
  ASSERT_EQ(clean.recordings[0][1].rfind("RegisterSeries station=202 ", 0), 0u)
      << "W01's row comes from its log";

  const struct {
    VfsFaults::Kind kind;
    const char* name;
  } kinds[] = {{VfsFaults::Kind::kRead, "read"},
               {VfsFaults::Kind::kShortRead, "short read"},
               {VfsFaults::Kind::kFileSize, "size"},
               {VfsFaults::Kind::kAccess, "exists?"}};
  for (const auto& kind : kinds) {
    int runs = 0;
    for (int n = 1;; ++n) {
      SCOPED_TRACE(std::string(kind.name) + " request " + std::to_string(n) + " fails");
      VfsFaults faults;
      faults.kind = kind.kind;
      faults.failAt = n;
      const BatchRun run = Import(&faults);
      ASSERT_EQ(run.end, std::vector<std::string>{"FinishImport"});
      ASSERT_EQ(run.recordings.size(), clean.recordings.size());
      int skipped = 0;
      for (std::size_t i = 0; i < run.recordings.size(); ++i) {
        const std::vector<std::string>& calls = run.recordings[i];
        if (calls == clean.recordings[i]) continue;
        ++skipped;
        EXPECT_EQ(calls, (std::vector<std::string>{"BeginFile", "EndFile"}))
            << kEntries[i] << " is neither whole nor skipped";
        EXPECT_NE(run.reports[i].station, StationReadResult::kRead)
            << kEntries[i] << " was skipped without a reason";
      }
      EXPECT_LE(skipped, 1) << "only the recording whose request failed may fall short";
      ++runs;
      if (!run.reached) {
        EXPECT_EQ(skipped, 0) << "no request failed, yet a recording fell short";
        break;
      }
      ASSERT_LT(n, 10000) << "the batch never ends its requests";
    }
    EXPECT_GT(runs, 1) << kind.name << ": the batch makes requests of that kind";
  }
}

} // namespace
} // namespace pyx
