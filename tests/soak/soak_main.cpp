// pyx_soak: a host that uses the plug-in for a long time and shows that nothing stays behind.
//
//   pyx_soak [--plugin FILE] [--cycles N] [--batch N] FOLDER ENTRIES-FILE
//
// Cycles: N times (default 1000) the plug-in is loaded, bound, asked to import the first entry of
// ENTRIES-FILE, shut down and unloaded. Batch: the plug-in is loaded once and imports one batch of
// N entries (default 10000), taken from ENTRIES-FILE in turn (one file name per line; names of
// missing or damaged recordings among them), and the time per recording is printed. Around each
// phase the process's open handles (file descriptors on POSIX systems) and private memory are
// measured after a warm-up; they must come back to where they were.
//
// Output, for example:
//   cycles 1000: handles 6 -> 6, private memory 0.41 -> 0.41 MiB, 1.9 ms per cycle
//   batch 10000 (9000 registered): handles 6 -> 6, private memory 0.45 -> 0.45 MiB,
//     0.35 ms per recording
// Exit status: 0 nothing grew and every call was paired, 1 something grew or the host saw a
// broken rule, 2 a wrong command line or a plug-in that cannot be loaded.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "contract/host_table.h"
#include "contract/import_request.h"
#include "host/plugin_client.h"
#include "platform/calling_convention.h"
#include "platform/process_resources.h"

namespace {

using namespace pyx;
using Clock = std::chrono::steady_clock;

constexpr double kMiB = 1024.0 * 1024.0;
// The private memory a phase may end above its start: allocator and loader noise, far below the
// size of one recording's arrays multiplied by the thousands of repetitions a leak would show.
constexpr std::uint64_t kMemorySlack = 1u << 20;
// The handles a phase may end above its start. Under Wine the count is that of the Unix process's
// descriptors, some of which Wine itself opens and closes as the machine is loaded; a handle kept
// per cycle or per recording shows as hundreds.
constexpr std::int64_t kHandleSlack = 16;

struct Counts {
  long begins = 0;
  long ends = 0;
  long registrations = 0;
  long blocks = 0;
  bool inFile = false;
  bool broken = false;
};
Counts g_counts;

std::int32_t PYX_CDECL BeginFile() {
  if (g_counts.inFile) g_counts.broken = true;
  g_counts.inFile = true;
  ++g_counts.begins;
  return 0;
}
std::int32_t PYX_CDECL EndFile() {
  if (!g_counts.inFile) g_counts.broken = true;
  g_counts.inFile = false;
  ++g_counts.ends;
  return 0;
}
std::int32_t PYX_CDECL FinishImport() {
  return 0;
}
std::int32_t PYX_CDECL PutSamples(const float* samples, std::int32_t, std::int32_t) {
  if (samples == nullptr || !g_counts.inFile) g_counts.broken = true;
  ++g_counts.blocks;
  return 0;
}
std::int32_t PYX_CDECL RegisterSeries(const std::uint8_t*, char* reply, std::int32_t, const double*,
                                      const char*) {
  ++g_counts.registrations;
  std::memcpy(reply, "soak", 5);
  return 0;
}
std::int32_t PYX_CDECL MarkSegment(std::int32_t, std::int32_t, std::int32_t, std::int32_t) {
  if (!g_counts.inFile) g_counts.broken = true;
  return 0;
}
std::int32_t PYX_CDECL Unexpected() {
  g_counts.broken = true;
  return 0;
}

// The six procedures at their slots; a call of any other slot breaks a host rule.
HostTable SoakTable() {
  HostTable table;
  table.fill(reinterpret_cast<void*>(&Unexpected));
  PlaceProcedures(table, {.beginFile = &BeginFile,
                          .putSamples = &PutSamples,
                          .endFile = &EndFile,
                          .finishImport = &FinishImport,
                          .registerSeries = &RegisterSeries,
                          .markSegment = &MarkSegment});
  return table;
}

struct Options {
  std::string plugin = host::DefaultPluginPath();
  long cycles = 1000;
  long batch = 10000;
  std::string folder;
  std::string entriesFile;
};

struct Snapshot {
  std::int64_t handles = 0;
  std::uint64_t privateBytes = 0;
};
Snapshot Measure() {
  return Snapshot{OpenHandleCount(), PrivateMemoryBytes()};
}

bool Grew(const Snapshot& start, const Snapshot& end) {
  return end.handles > start.handles + kHandleSlack ||
         end.privateBytes > start.privateBytes + kMemorySlack;
}

void PrintPhase(const char* what, const Snapshot& start, const Snapshot& end, double seconds,
                long count, const char* unit) {
  std::printf("%s: handles %lld -> %lld, private memory %.2f -> %.2f MiB, %.3f ms per %s\n", what,
              static_cast<long long>(start.handles), static_cast<long long>(end.handles),
              static_cast<double>(start.privateBytes) / kMiB,
              static_cast<double>(end.privateBytes) / kMiB, 1000.0 * seconds / count, unit);
}

// Imports `entries` in one request; the plug-in must be loaded and bound.
void ImportEntries(host::PluginClient& plugin, const std::string& folder,
                   const std::vector<const char*>& entries) {
  std::int32_t result = 0;
  ImportRequest request{};
  request.folder = folder.c_str();
  request.fileCount = static_cast<std::int32_t>(entries.size());
  request.fileNames = entries.data();
  request.result = &result;
  plugin.Import(&request);
}

bool LoadAndBind(host::PluginClient& plugin, const std::string& path, const HostTable& table) {
  if (!plugin.Load(path)) {
    std::fprintf(stderr, "pyx_soak: cannot load %s: %s\n", path.c_str(), plugin.error().c_str());
    return false;
  }
  return plugin.Init(kHostTableVersion, table.data(), kHostSlotCount) == 0;
}

// One load, bind, import, shutdown and unload per cycle.
bool RunCycles(const Options& o, const std::vector<const char*>& first, const HostTable& table) {
  constexpr long kWarmUp = 5;
  Snapshot start{};
  const auto began = Clock::now();
  for (long i = 0; i < kWarmUp + o.cycles; ++i) {
    if (i == kWarmUp) start = Measure();
    auto plugin = std::make_unique<host::PluginClient>();
    if (!LoadAndBind(*plugin, o.plugin, table)) return false;
    ImportEntries(*plugin, o.folder, first);
    plugin->Shutdown();
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - began).count();
  const Snapshot end = Measure();
  char what[64];
  std::snprintf(what, sizeof what, "cycles %ld", o.cycles);
  PrintPhase(what, start, end, seconds, kWarmUp + o.cycles, "cycle");
  return !Grew(start, end);
}

// One batch of o.batch entries through one loaded plug-in.
bool RunBatch(const Options& o, const std::vector<const char*>& list,
              const std::vector<const char*>& first, const HostTable& table) {
  host::PluginClient plugin;
  if (!LoadAndBind(plugin, o.plugin, table)) return false;
  ImportEntries(plugin, o.folder, first); // warm-up: arrays and SQLite as after any import
  plugin.Shutdown();
  std::vector<const char*> entries;
  entries.reserve(static_cast<std::size_t>(o.batch));
  for (long i = 0; i < o.batch; ++i)
    entries.push_back(list[static_cast<std::size_t>(i) % list.size()]);

  const Snapshot start = Measure();
  const long registeredBefore = g_counts.registrations;
  const auto began = Clock::now();
  ImportEntries(plugin, o.folder, entries);
  const double seconds = std::chrono::duration<double>(Clock::now() - began).count();
  plugin.Shutdown();
  const Snapshot end = Measure();
  char what[96];
  std::snprintf(what, sizeof what, "batch %ld (%ld registered)", o.batch,
                g_counts.registrations - registeredBefore);
  PrintPhase(what, start, end, seconds, o.batch, "recording");
  return !Grew(start, end);
}

int Usage() {
  std::fprintf(stderr, "usage: pyx_soak [--plugin FILE] [--cycles N] [--batch N] FOLDER "
                       "ENTRIES-FILE\n");
  return 2;
}

} // namespace

int main(int argc, char** argv) {
  Options o;
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool hasValue = i + 1 < argc;
    if (a == "--plugin" && hasValue) {
      o.plugin = argv[++i];
    } else if (a == "--cycles" && hasValue) {
      o.cycles = std::strtol(argv[++i], nullptr, 10);
    } else if (a == "--batch" && hasValue) {
      o.batch = std::strtol(argv[++i], nullptr, 10);
    } else if (a.rfind("--", 0) == 0) {
      return Usage();
    } else {
      positional.push_back(a);
    }
  }
  if (positional.size() != 2 || o.cycles < 1 || o.batch < 1) return Usage();
  o.folder = positional[0];
  o.entriesFile = positional[1];

  std::ifstream in(o.entriesFile);
  std::vector<std::string> names;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    names.push_back(line);
  }
  if (names.empty()) {
    std::fprintf(stderr, "pyx_soak: no entries in %s\n", o.entriesFile.c_str());
    return 2;
  }
  std::vector<const char*> list;
  for (const std::string& n : names)
    list.push_back(n.c_str());
  const std::vector<const char*> first{list.front()};

  const HostTable table = SoakTable();
  const bool cyclesFlat = RunCycles(o, first, table);
  const bool batchFlat = RunBatch(o, list, first, table);
  const bool paired = !g_counts.broken && g_counts.begins == g_counts.ends;
  std::printf("files %ld begun, %ld ended, %ld registered, %ld blocks%s\n", g_counts.begins,
              g_counts.ends, g_counts.registrations, g_counts.blocks,
              paired ? "" : ": a host rule was broken");
  if (!cyclesFlat) std::printf("the load/unload cycles left handles or memory behind\n");
  if (!batchFlat) std::printf("the batch left handles or memory behind\n");
  return cyclesFlat && batchFlat && paired ? 0 : 1;
}
