// Every allocation of a batch import fails in turn, as SQLite tests itself: N = 1, 2, 3, ...
// until a run no longer reaches its Nth allocation. Counted are operator new in all its forms
// (the converter's texts and strings, the station reader, the band file names; the sample arrays
// through the aligned nothrow form) and SQLite's own allocations (through SQLITE_CONFIG_MALLOC,
// installed before SQLite is first initialised). Only the Nth allocation fails; the host's own
// procedures do not count.
//
// Each run must: not crash and not leak (LeakSanitizer, in the sanitizer tree); let no exception
// out of the batch; pair every BeginFile with an EndFile; give the host, for each recording, the
// calls of the clean run, except for the one recording in which the allocation failed, which
// gets a prefix of its clean calls, or, when the failed allocation was a band's sample array, a
// prefix ending inside that band followed by the later bands whole (and its callback only when
// it was registered); end with
// FinishImport; and give the recording that fell short a reason in its report: out of memory.
//
// This is its own program: the allocators it installs are for this test alone.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "bands/byte_source.h"
#include "bytes/fnv1a.h"
#include "contract/host_table.h"
#include "import/batch_driver.h"
#include "import/convert_file.h"
#include "import/plugin_session.h"
#include "tools/k7synth/presets.h"
#include "tools/k7synth/synth_recording.h"

namespace {

// ---- the counting allocators ----------------------------------------------------------------

enum Kind { kNew, kAlignedNew, kSqlite, kKinds };

struct Allocations {
  bool armed = false;
  long count = 0;  // counted allocations since arming
  long failAt = 0; // the one that fails (0: none)
  bool failed = false;
  long byKind[kKinds] = {};
};
Allocations g_allocations;
int g_paused = 0; // the host's procedures and the test's bookkeeping do not count

struct Pause {
  Pause() { ++g_paused; }
  ~Pause() { --g_paused; }
};

bool Fails(Kind kind) {
  if (!g_allocations.armed || g_paused > 0) return false;
  ++g_allocations.byKind[kind];
  if (++g_allocations.count != g_allocations.failAt) return false;
  g_allocations.failed = true;
  return true;
}

void* Plain(std::size_t n) {
  return std::malloc(n == 0 ? 1 : n);
}

void* Aligned(std::size_t n, std::align_val_t a) {
  void* p = nullptr;
  const std::size_t alignment = std::max(static_cast<std::size_t>(a), sizeof(void*));
  return posix_memalign(&p, alignment, n == 0 ? 1 : n) == 0 ? p : nullptr;
}

// SQLite's allocations, each with its size in a header of 16 bytes (which keeps SQLite's 8-byte
// alignment).
constexpr std::size_t kHeader = 16;

void* SqliteMalloc(int n) {
  if (Fails(kSqlite)) return nullptr;
  auto* p = static_cast<unsigned char*>(std::malloc(static_cast<std::size_t>(n) + kHeader));
  if (p == nullptr) return nullptr;
  std::memcpy(p, &n, sizeof n);
  return p + kHeader;
}
void SqliteFree(void* p) {
  if (p != nullptr) std::free(static_cast<unsigned char*>(p) - kHeader);
}
void* SqliteRealloc(void* p, int n) {
  if (Fails(kSqlite)) return nullptr;
  auto* base = static_cast<unsigned char*>(p) - kHeader;
  auto* q = static_cast<unsigned char*>(std::realloc(base, static_cast<std::size_t>(n) + kHeader));
  if (q == nullptr) return nullptr;
  std::memcpy(q, &n, sizeof n);
  return q + kHeader;
}
int SqliteSize(void* p) {
  int n = 0;
  if (p != nullptr) std::memcpy(&n, static_cast<unsigned char*>(p) - kHeader, sizeof n);
  return n;
}
int SqliteRoundup(int n) {
  return (n + 7) & ~7;
}
int SqliteInit(void*) {
  return SQLITE_OK;
}
void SqliteShutdown(void*) {}

const sqlite3_mem_methods kSqliteMethods = {SqliteMalloc,  SqliteFree, SqliteRealloc,  SqliteSize,
                                            SqliteRoundup, SqliteInit, SqliteShutdown, nullptr};
// Before main(), so before anything can have initialised SQLite.
const int g_sqliteConfigured = sqlite3_config(SQLITE_CONFIG_MALLOC, &kSqliteMethods);

} // namespace

// The replacements hand out malloc's memory and give it back with free, which the compiler
// cannot see through.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t n) {
  void* p = Fails(kNew) ? nullptr : Plain(n);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
void* operator new[](std::size_t n) {
  return operator new(n);
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  return Fails(kNew) ? nullptr : Plain(n);
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept {
  return operator new(n, t);
}
void* operator new(std::size_t n, std::align_val_t a) {
  void* p = Fails(kAlignedNew) ? nullptr : Aligned(n, a);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
void* operator new[](std::size_t n, std::align_val_t a) {
  return operator new(n, a);
}
void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  return Fails(kAlignedNew) ? nullptr : Aligned(n, a);
}
void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t& t) noexcept {
  return operator new(n, a, t);
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
  std::free(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept {
  std::free(p);
}

namespace pyx {
namespace {

namespace fs = std::filesystem;

// ---- the host --------------------------------------------------------------------------------

std::vector<std::string>* g_calls = nullptr;

void Record(std::string line) {
  Pause pause;
  g_calls->push_back(std::move(line));
}

std::int32_t HostBeginFile() {
  Record("BeginFile");
  return 0;
}
std::int32_t HostEndFile() {
  Record("EndFile");
  return 0;
}
std::int32_t HostFinishImport() {
  Record("FinishImport");
  return 7;
}
std::int32_t HostPutSamples(const float* samples, std::int32_t channels, std::int32_t scans) {
  Pause pause;
  const std::uint64_t hash =
      Fnv1a64Of(samples, static_cast<std::size_t>(channels) * scans * sizeof(float));
  Record("PutSamples " + std::to_string(channels) + "x" + std::to_string(scans) + " " +
         std::to_string(hash));
  return 0;
}
std::int32_t HostMarkSegment(std::int32_t band, std::int32_t seconds, std::int32_t zero,
                             std::int32_t flag) {
  Pause pause;
  Record("MarkSegment " + std::to_string(band) + " " + std::to_string(seconds) + " " +
         std::to_string(zero) + " " + std::to_string(flag));
  return 0;
}
std::int32_t HostRegisterSeries(const std::uint8_t*, char* reply, std::int32_t, const double*,
                                const char*) {
  Pause pause;
  std::memcpy(reply, "series", 7);
  Record("RegisterSeries");
  return 0;
}
std::int32_t HostFileImported(std::int32_t index, const char* name, std::uint32_t) {
  Pause pause;
  Record("Callback " + std::to_string(index) + " " + std::string(name, 6));
  return 0;
}

// The converter of the plug-in, with a copy of its report kept after every file.
class ReportingConverter final : public FileConverter {
public:
  ReportingConverter(const PYX_HOST& host, ConverterState& state)
      : converter_(host, state, files_), state_(state) {}
  void ConvertFile(std::string_view sourcePath, FixedText& outputName) override {
    converter_.ConvertFile(sourcePath, outputName);
    Pause pause;
    reports.push_back(state_.report);
  }
  std::vector<ConversionReport> reports;

private:
  FileByteSource files_;
  RecordingConverter converter_;
  ConverterState& state_;
};

struct BatchRun {
  std::vector<std::string> calls;
  std::vector<ConversionReport> reports;
  bool reachedFailure = false;
  long allocations = 0;
  long byKind[kKinds] = {};
  bool escaped = false; // an exception left the batch
};

// ---- the recordings --------------------------------------------------------------------------

class AllocationFailures : public testing::Test {
protected:
  static void SetUpTestSuite() {
    folder_ = new fs::path(fs::temp_directory_path() / ("pyx_alloc_" + std::to_string(::getpid())));
    fs::remove_all(*folder_);
    fs::create_directories(*folder_);
    const std::string dir = folder_->string();
    // R01: two channels, a boundary record in band 1, band 3 missing (a zero block), band 4 cut
    // inside its second record.
    k7synth::RecordingPlan r1 = k7synth::PlainPlan(dir, "R01", 2, 3);
    for (k7synth::BandPlan& band : r1.bands)
      band.scanCount = 5;
    r1.band(5).boundaries.push_back({1, 2, 1, 0});
    r1.band(3).present = false;
    r1.band(2).damage.truncateTo = 64 + 40 + 20;
    // R02: one channel, clean.
    k7synth::RecordingPlan r2 = k7synth::PlainPlan(dir, "R02", 1, 2);
    for (k7synth::BandPlan& band : r2.bands)
      band.scanCount = 3;
    for (const k7synth::RecordingPlan& plan : {r1, r2}) {
      const k7synth::WriteResult written = k7synth::WriteRecording(plan);
      ASSERT_TRUE(written.ok) << written.error;
    }
    // W01: R02's files, its database in write-ahead log mode with a committed change still in
    // the log (read through SQLite's index in its own memory).
    for (int digit = 1; digit <= 5; ++digit) {
      fs::copy_file(*folder_ / ("R02.RTS" + std::to_string(digit)),
                    *folder_ / ("W01.RTS" + std::to_string(digit)));
    }
    fs::copy_file(*folder_ / "R02.mtb", *folder_ / "L01.mtb");
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((*folder_ / "L01.mtb").c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;"
                           "UPDATE stationInfo SET station=202;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    for (const char* suffix : {"", "-wal"})
      fs::copy_file(*folder_ / ("L01.mtb" + std::string(suffix)),
                    *folder_ / ("W01.mtb" + std::string(suffix)));
    ASSERT_EQ(sqlite3_close(db), SQLITE_OK);
    // X01.mtb names no file.
  }
  static void TearDownTestSuite() {
    std::error_code ignored;
    fs::remove_all(*folder_, ignored);
    delete folder_;
  }

  // One batch of every recording, the Nth allocation failing (0: none).
  static BatchRun Import(long failAt) {
    BatchRun run;
    run.calls.reserve(256);
    run.reports.reserve(8);
    PluginSession session;
    EXPECT_EQ(BindHost(session.host, {.beginFile = &HostBeginFile,
                                      .putSamples = &HostPutSamples,
                                      .endFile = &HostEndFile,
                                      .finishImport = &HostFinishImport,
                                      .registerSeries = &HostRegisterSeries,
                                      .markSegment = &HostMarkSegment}),
              0);
    ReportingConverter converter(session.host, session.converter);
    const std::string folder = folder_->string();
    const char* names[] = {"R01.mtb", "X01.mtb", "W01.mtb", "R02.mtb"};
    std::int32_t result = 0;
    ImportRequest request{};
    request.folder = folder.c_str();
    request.fileCount = 4;
    request.fileNames = names;
    request.onFileImported = reinterpret_cast<void*>(&HostFileImported);
    request.result = &result;

    g_calls = &run.calls;
    g_allocations = Allocations{};
    g_allocations.failAt = failAt;
    g_allocations.armed = true;
    try {
      RunBatch(request, session.host, session.texts, converter);
    } catch (...) {
      run.escaped = true;
    }
    g_allocations.armed = false;
    run.reachedFailure = g_allocations.failed;
    run.allocations = g_allocations.count;
    std::copy(std::begin(g_allocations.byKind), std::end(g_allocations.byKind), run.byKind);
    run.reports = converter.reports;
    ShutdownSession(session);
    return run;
  }

  static fs::path* folder_;
};
fs::path* AllocationFailures::folder_ = nullptr;

// The host calls of a batch, one block per recording (from its BeginFile up to the next one),
// and the calls after the last block.
struct Blocks {
  std::vector<std::vector<std::string>> recordings;
  std::vector<std::string> end;
};

Blocks Split(const std::vector<std::string>& calls) {
  Blocks b;
  bool ended = false;
  for (const std::string& call : calls) {
    ended = ended || call == "FinishImport";
    if (!ended && call == "BeginFile") b.recordings.emplace_back();
    if (ended || b.recordings.empty()) {
      b.end.push_back(call); // a call before the first BeginFile lands here too, and shows
      continue;
    }
    b.recordings.back().push_back(call);
  }
  return b;
}

// Where each of bands 2 to 5 begins in a recording's clean calls: at its first MarkSegment.
std::vector<std::size_t> BandStarts(const std::vector<std::string>& calls) {
  std::vector<std::size_t> starts;
  for (int band = 2; band <= 5; ++band) {
    const std::string mark = "MarkSegment " + std::to_string(band) + " ";
    const auto at = std::find_if(calls.begin(), calls.end(),
                                 [&](const std::string& c) { return c.rfind(mark, 0) == 0; });
    if (at != calls.end()) starts.push_back(static_cast<std::size_t>(at - calls.begin()));
  }
  return starts;
}

// Whether `calls` are the clean calls cut short: a prefix of them, or a prefix that ends inside
// one band followed by every later band whole, as when an allocation ends a band (and the stage
// goes on with the next one, as after any other band end).
bool CleanPrefixThenLaterBands(const std::vector<std::string>& calls,
                               const std::vector<std::string>& clean) {
  const auto prefixOf = [](const std::vector<std::string>& head,
                           const std::vector<std::string>& whole, std::size_t limit) {
    return head.size() <= limit && std::equal(head.begin(), head.end(), whole.begin());
  };
  if (calls.size() < clean.size() && prefixOf(calls, clean, clean.size())) return true;
  for (const std::size_t start : BandStarts(clean)) {
    const std::size_t tail = clean.size() - start;
    if (calls.size() < tail) continue;
    const std::vector<std::string> head(calls.begin(), calls.end() - static_cast<long>(tail));
    if (head.size() < start && prefixOf(head, clean, start) &&
        std::equal(calls.end() - static_cast<long>(tail), calls.end(), clean.begin() + start)) {
      return true;
    }
  }
  return false;
}

// A recording's calls up to (not including) its EndFile, and after it.
std::pair<std::vector<std::string>, std::vector<std::string>>
AroundEndFile(const std::vector<std::string>& block) {
  const auto end = std::find(block.begin(), block.end(), "EndFile");
  const auto after = end == block.end() ? end : end + 1;
  return {std::vector<std::string>(block.begin(), end),
          std::vector<std::string>(after, block.end())};
}

TEST_F(AllocationFailures, EveryAllocationFailingInTurnLeavesACleanPrefixThenLaterBandsWhole) {
  ASSERT_EQ(g_sqliteConfigured, SQLITE_OK) << "SQLite's allocator could not be installed";
  Import(0); // SQLite's very first initialisation in a process allocates a little less
  const BatchRun clean = Import(0);
  ASSERT_FALSE(clean.escaped);
  const Blocks cleanBlocks = Split(clean.calls);
  ASSERT_EQ(cleanBlocks.recordings.size(), 4u);
  ASSERT_EQ(cleanBlocks.end, std::vector<std::string>{"FinishImport"});
  ASSERT_EQ(clean.reports.size(), 4u);
  EXPECT_EQ(clean.reports[1].station, StationReadResult::kOpenFailed);
  for (int i : {0, 2, 3})
    EXPECT_TRUE(clean.reports[i].bands.registered) << i;
  // The batch reaches every kind of allocation.
  EXPECT_GT(clean.byKind[kNew], 0);
  EXPECT_GT(clean.byKind[kAlignedNew], 0);
  EXPECT_GT(clean.byKind[kSqlite], 0);

  long n = 1;
  for (;; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n) + " fails");
    const BatchRun run = Import(n);
    ASSERT_FALSE(run.escaped);
    if (!run.reachedFailure) {
      EXPECT_EQ(run.calls, clean.calls);
      break;
    }
    const Blocks blocks = Split(run.calls);
    ASSERT_EQ(blocks.recordings.size(), cleanBlocks.recordings.size());
    ASSERT_EQ(blocks.end, cleanBlocks.end);
    ASSERT_EQ(run.reports.size(), clean.reports.size());
    int shortened = 0;
    for (std::size_t i = 0; i < blocks.recordings.size(); ++i) {
      SCOPED_TRACE("recording " + std::to_string(i + 1));
      if (blocks.recordings[i] == cleanBlocks.recordings[i]) continue;
      ++shortened;
      const auto [before, after] = AroundEndFile(blocks.recordings[i]);
      const auto [cleanBefore, cleanAfter] = AroundEndFile(cleanBlocks.recordings[i]);
      ASSERT_EQ(std::count(blocks.recordings[i].begin(), blocks.recordings[i].end(), "EndFile"), 1);
      EXPECT_TRUE(CleanPrefixThenLaterBands(before, cleanBefore))
          << "not a prefix of the clean calls, nor one followed by the later bands whole";
      const bool registered =
          std::find(before.begin(), before.end(), "RegisterSeries") != before.end();
      EXPECT_EQ(after, registered ? cleanAfter : std::vector<std::string>{});
      EXPECT_TRUE(run.reports[i].OutOfMemory()) << "no reason for the shortfall";
    }
    EXPECT_LE(shortened, 1);
    if (testing::Test::HasFailure()) break;
  }
  std::printf("%ld runs: every one of the %ld allocations of the batch failed in turn\n", n,
              clean.allocations);
  EXPECT_EQ(n, clean.allocations + 1);
}

} // namespace
} // namespace pyx
