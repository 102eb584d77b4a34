// pyx_soak: a host that uses the plug-in for a long time and shows that nothing stays behind.
//
//   pyx_soak [--plugin FILE] --stub FILE [--cycles N] [--batch N] FOLDER ENTRIES-FILE
//
// Cycles: N times (default 1000, at least 2) the plug-in is loaded, bound, asked to import the
// first entry of ENTRIES-FILE, shut down and unloaded; before that the stub plug-in FILE (one that
// imports nothing, tests/soak/stub_plugin.cpp) goes through the same cycles, to measure what
// loading and unloading a library of this toolchain and runtime cost on their own. Batch: the
// plug-in is loaded once and imports one batch of N entries (default 10000, at least 3), taken
// from ENTRIES-FILE in turn (one file name per line; names of missing or damaged recordings among
// them), and the time per recording is printed.
//
// A leak is judged by its growth with the work, not by one pair of figures before and after: the
// process's open handles (file descriptors on POSIX systems) and the bytes in use in its heaps are
// measured at three points, after a warm-up and after each of two equal halves of the work. What
// is kept per cycle or per recording grows in both halves, in proportion to the work; what the
// system sets up once on first use (Wine's prefix, registry and services started on demand) lands
// in the warm-up or in one half only. A resource counts as left behind when in both halves it grew
// by more than its slack, beyond what the stub's cycles grew in the cycle phase.
//
// Output, for example (natively):
//   stub plug-in, cycles 1000 (after 20 to warm up): handles 6 -> 6 -> 6, heap 111 -> 111 -> 111
//     KiB, 0.051 ms per cycle
//   cycles 1000 (after 20 to warm up): handles 6 -> 6 -> 6, heap 181 -> 189 -> 190 KiB, 0.246 ms
//     per cycle
//   batch 10000 (9000 registered; measured at recordings 1000, 5000, 9000): handles 6 -> 6 -> 6,
//     heap 716 -> 716 -> 716 KiB, 0.177 ms per recording
//   files 11022 begun, 11022 ended, 10022 registered, 150412 blocks
// and for a resource that grew in both halves, e.g.
//   the load/unload cycles left handles behind: +500 and +500 in two halves of 500 cycles (the
//     stub plug-in: +0 and +0)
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

// The cycles before the first point. Under Wine the first cycle of a library costs 4 KiB of heap
// more than the others, which from the second on all cost exactly the same; natively glibc's
// count of in-use heap creeps up while the heap settles (7 KiB in the first cycle, about 1 KiB in
// each of the next dozen, 25 KiB in all over the first thousand cycles and nothing after).
constexpr long kWarmUpCycles = 20;
// How much a resource may grow in one half of the work, beyond the stub's growth in the cycle
// phase, without counting as left behind. Measured beyond the stub, per half of 50 cycles or 800
// recordings, natively, under AddressSanitizer and under Wine 8 (fresh prefixes, some made by the
// soak's own first start, eight soaks at once): handles 0 in every run; heap natively at most
// +15 KiB (cycles) and +12 KiB (batch) in a first half and +7 KiB in a second, under the
// sanitizer -4 KiB, under Wine 0 bytes. One handle or 4 KiB kept per cycle grows by 50 handles or
// 200 KiB in each half of the test's 100 cycles; kept per recording, by 800 handles or 3200 KiB
// in each half of its batch of 2000.
constexpr std::int64_t kHandleSlack = 4;
constexpr std::int64_t kHeapSlack = 64 * 1024;

struct Snapshot {
  std::int64_t handles = 0;
  std::int64_t heapBytes = 0;
};
Snapshot Measure() {
  const std::int64_t handles = OpenHandleCount();
  return Snapshot{handles, static_cast<std::int64_t>(HeapBytesInUse())};
}

// A phase's three points (after the warm-up, after the first half, after the second) and the
// length of a half.
struct Points {
  Snapshot at[3];
  long half = 0;
};

struct Counts {
  long begins = 0;
  long ends = 0;
  long registrations = 0;
  long blocks = 0;
  bool inFile = false;
  bool broken = false;
};
Counts g_counts;

// The batch is measured from inside its one request: at the BeginFile of the chosen recordings.
struct BatchProbe {
  bool armed = false;
  long firstBegin = 0; // g_counts.begins when the request started
  long at[3] = {};     // recordings done before each point
  int taken = 0;
  Points points;
};
BatchProbe g_probe;

std::int32_t PYX_CDECL BeginFile() {
  if (g_counts.inFile) g_counts.broken = true;
  g_counts.inFile = true;
  if (g_probe.armed && g_probe.taken < 3) {
    const long done = g_counts.begins - g_probe.firstBegin;
    if (done == g_probe.at[g_probe.taken]) g_probe.points.at[g_probe.taken++] = Measure();
  }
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
  std::string stub;
  long cycles = 1000;
  long batch = 10000;
  std::string folder;
  std::string entriesFile;
};

long long KiB(std::int64_t bytes) {
  return static_cast<long long>(bytes / 1024);
}

void PrintPhase(const std::string& what, const Points& p, double seconds, long count,
                const char* unit) {
  std::printf("%s: handles %lld -> %lld -> %lld, heap %lld -> %lld -> %lld KiB, %.3f ms per %s\n",
              what.c_str(), static_cast<long long>(p.at[0].handles),
              static_cast<long long>(p.at[1].handles), static_cast<long long>(p.at[2].handles),
              KiB(p.at[0].heapBytes), KiB(p.at[1].heapBytes), KiB(p.at[2].heapBytes),
              1000.0 * seconds / static_cast<double>(count), unit);
}

struct Resource {
  const char* name;
  std::int64_t Snapshot::*field;
  std::int64_t slack;
  const char* unit;
  std::int64_t scale;
};
// clang-format off
const Resource kResources[] = {
    {"handles", &Snapshot::handles,   kHandleSlack, "",     1},
    {"memory",  &Snapshot::heapBytes, kHeapSlack,   " KiB", 1024},
};
// clang-format on

std::int64_t Growth(const Points& p, int half, const Resource& r) {
  return p.at[half + 1].*r.field - p.at[half].*r.field;
}

// Says of each resource that grew by more than its slack in both halves of `p`, beyond what it
// grew in the same halves of `reference` (the stub's cycles; nothing for the batch), that `phase`
// left it behind; answers whether nothing was.
bool JudgeGrowth(const char* phase, const Points& p, const Points* reference, const char* unit) {
  bool flat = true;
  for (const Resource& r : kResources) {
    std::int64_t beyond[2];
    for (int half = 0; half < 2; ++half)
      beyond[half] = Growth(p, half, r) - (reference ? Growth(*reference, half, r) : 0);
    if (beyond[0] <= r.slack || beyond[1] <= r.slack) continue;
    flat = false;
    std::printf("%s left %s behind: %+lld%s and %+lld%s in two halves of %ld %s", phase, r.name,
                static_cast<long long>(Growth(p, 0, r) / r.scale), r.unit,
                static_cast<long long>(Growth(p, 1, r) / r.scale), r.unit, p.half, unit);
    if (reference != nullptr) {
      std::printf(" (the stub plug-in: %+lld%s and %+lld%s)",
                  static_cast<long long>(Growth(*reference, 0, r) / r.scale), r.unit,
                  static_cast<long long>(Growth(*reference, 1, r) / r.scale), r.unit);
    }
    std::printf("\n");
  }
  return flat;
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
    std::fprintf(stderr, "pyx_soak: %s\n", plugin.error().c_str());
    return false;
  }
  if (plugin.Init(kHostTableVersion, table.data(), kHostSlotCount) == 0) return true;
  std::fprintf(stderr, "pyx_soak: %s refused the host table\n", path.c_str());
  return false;
}

// The load/unload cycles of the library at `path`: after the warm-up, N cycles in two halves.
// False when the library cannot be loaded or bound.
bool RunCycles(const Options& o, const std::string& path, const char* name,
               const std::vector<const char*>& first, const HostTable& table, Points& points) {
  points.half = o.cycles / 2;
  const long ends[3] = {kWarmUpCycles, kWarmUpCycles + points.half, kWarmUpCycles + o.cycles};
  const auto began = Clock::now();
  long done = 0;
  for (int point = 0; point < 3; ++point) {
    for (; done < ends[point]; ++done) {
      auto plugin = std::make_unique<host::PluginClient>();
      if (!LoadAndBind(*plugin, path, table)) return false;
      ImportEntries(*plugin, o.folder, first);
      plugin->Shutdown();
      plugin.reset();
    }
    points.at[point] = Measure();
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - began).count();
  char what[96];
  std::snprintf(what, sizeof what, "%scycles %ld (after %ld to warm up)", name, o.cycles,
                kWarmUpCycles);
  PrintPhase(what, points, seconds, done, "cycle");
  return true;
}

// One batch of o.batch entries through one loaded plug-in, measured from inside the request. The
// first pass over the distinct entries warms up; the points lie a whole number of passes apart
// where the batch allows, so that at each the plug-in has just finished the same recording.
// False when the plug-in cannot be loaded or bound.
bool RunBatch(const Options& o, const std::vector<const char*>& list,
              const std::vector<const char*>& first, const HostTable& table, bool& flat) {
  host::PluginClient plugin;
  if (!LoadAndBind(plugin, o.plugin, table)) return false;
  ImportEntries(plugin, o.folder, first); // the arrays and SQLite as after any import
  std::vector<const char*> entries;
  entries.reserve(static_cast<std::size_t>(o.batch));
  for (long i = 0; i < o.batch; ++i)
    entries.push_back(list[static_cast<std::size_t>(i) % list.size()]);

  const long pass = static_cast<long>(list.size());
  const long warmUp = pass <= o.batch / 3 ? pass : o.batch / 3;
  long half = (o.batch - 1 - warmUp) / 2;
  if (half >= pass) half -= half % pass;
  g_probe = BatchProbe{};
  g_probe.armed = true;
  g_probe.firstBegin = g_counts.begins;
  g_probe.at[0] = warmUp;
  g_probe.at[1] = warmUp + half;
  g_probe.at[2] = warmUp + 2 * half;
  g_probe.points.half = half;

  const long registeredBefore = g_counts.registrations;
  const auto began = Clock::now();
  ImportEntries(plugin, o.folder, entries);
  const double seconds = std::chrono::duration<double>(Clock::now() - began).count();
  g_probe.armed = false;
  plugin.Shutdown();
  if (g_probe.taken != 3) {
    std::printf("the batch began only %ld of its %ld recordings\n",
                g_counts.begins - g_probe.firstBegin, o.batch);
    flat = false;
    return true;
  }
  char what[128];
  std::snprintf(what, sizeof what,
                "batch %ld (%ld registered; measured at recordings %ld, %ld, %ld)", o.batch,
                g_counts.registrations - registeredBefore, g_probe.at[0], g_probe.at[1],
                g_probe.at[2]);
  PrintPhase(what, g_probe.points, seconds, o.batch, "recording");
  flat = JudgeGrowth("the batch", g_probe.points, nullptr, "recordings");
  return true;
}

int Usage() {
  std::fprintf(stderr, "usage: pyx_soak [--plugin FILE] --stub FILE [--cycles N>=2] [--batch N>=3] "
                       "FOLDER ENTRIES-FILE\n");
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
    } else if (a == "--stub" && hasValue) {
      o.stub = argv[++i];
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
  if (positional.size() != 2 || o.stub.empty() || o.cycles < 2 || o.batch < 3) return Usage();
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
  Points stub;
  Points cycles;
  if (!RunCycles(o, o.stub, "stub plug-in, ", first, table, stub)) return 2;
  if (!RunCycles(o, o.plugin, "", first, table, cycles)) return 2;
  const bool cyclesFlat = JudgeGrowth("the load/unload cycles", cycles, &stub, "cycles");
  bool batchFlat = true;
  if (!RunBatch(o, list, first, table, batchFlat)) return 2;
  const bool paired = !g_counts.broken && g_counts.begins == g_counts.ends;
  std::printf("files %ld begun, %ld ended, %ld registered, %ld blocks%s\n", g_counts.begins,
              g_counts.ends, g_counts.registrations, g_counts.blocks,
              paired ? "" : ": a host rule was broken");
  return cyclesFlat && batchFlat && paired ? 0 : 1;
}
