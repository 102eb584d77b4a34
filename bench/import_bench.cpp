// pyx_import_bench: the speed and memory of a whole import, measured against the floor it cannot
// beat. For one existing recording it times a plain sequential read of the five band files (large
// reads into one buffer whose bytes are all touched) and PYX_Import of the recording through the
// plug-in's exports, with the reference host's procedures bound and PutSamples reading every float
// of each block and printing nothing. Runs of the two alternate after one warm-up read, so both
// meet the same warm page cache; the best run of each counts. Then the process's peak memory.
//
//   pyx_import_bench [--runs N] [--plugin FILE] FOLDER ENTRY
//
// FOLDER is the request's folder text as a host passes it ("." for the current folder), ENTRY the
// recording's file name (S01.mtb); the band files are ENTRY with RTS5 .. RTS1 for its extension.
// Output (MiB = 2^20 bytes):
//   recording ./S01.mtb: 5 band files, 1610679360 bytes
//   read    1536.0 MiB in 0.412 s = 3728 MiB/s (best of 5, 1 MiB reads)
//   import  1536.0 MiB in 0.441 s = 3483 MiB/s (best of 5), ratio 1.07
//   delivered 1533.4 MiB of floats (99.8 % of the band bytes) to series "series-1"
//   peak memory 12.3 MiB (10.1 MiB before the first import)
// Exit status: 0 measured, 1 the recording or the plug-in failed, 2 a wrong command line.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host/event_host.h"
#include "host/plugin_client.h"
#include "import/import_request.h"
#include "platform/band_file.h"
#include "platform/calling_convention.h"
#include "platform/process_memory.h"

namespace {

using namespace pyx;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kReadChunk = std::size_t{1} << 20;
// The read buffer starts on a page: the system's copy into a buffer at an odd 16-byte offset (as
// a large malloc gives) runs at a fraction of the speed, which would flatter the import.
constexpr std::size_t kReadAlignment = 4096;
constexpr double kMiB = 1024.0 * 1024.0;
constexpr int kHostSlots = 19;
constexpr std::size_t kNameBytes = 512;

volatile std::uint64_t g_sink;

struct Options {
  int runs = 5;
  std::string plugin = host::DefaultPluginPath();
  std::string folder;
  std::string entry;
};

int Usage(const char* problem) {
  std::fprintf(stderr, "pyx_import_bench: %s\nusage: pyx_import_bench [--runs N] [--plugin FILE] FOLDER ENTRY\n",
               problem);
  return 2;
}

bool ParseOptions(int argc, char** argv, Options& o) {
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool more = i + 1 < argc;
    if (a == "--runs" && more) {
      o.runs = std::atoi(argv[++i]);
      continue;
    }
    if (a == "--plugin" && more) {
      o.plugin = argv[++i];
      continue;
    }
    if (a.rfind("--", 0) == 0) return false;
    positional.push_back(a);
  }
  if (positional.size() != 2 || o.runs < 1) return false;
  o.folder = positional[0];
  o.entry = positional[1];
  return true;
}

// The band file paths in the order the plug-in reads them (digits 5 to 1): the entry's name up to
// its last "." followed by ".RTS" and the digit, beside the entry in the folder.
std::vector<std::string> BandFilePaths(const Options& o) {
  std::string base = o.folder;
  if (!base.empty() && base.back() != '/' && base.back() != '\\') base += '/';
  const std::size_t dot = o.entry.rfind('.');
  base += o.entry.substr(0, dot);
  std::vector<std::string> paths;
  for (int digit = 5; digit >= 1; --digit) paths.push_back(base + ".RTS" + std::to_string(digit));
  return paths;
}

// A buffer of `size` bytes that starts on a kReadAlignment boundary.
class AlignedBuffer {
 public:
  explicit AlignedBuffer(std::size_t size) : storage_(size + kReadAlignment), size_(size) {
    void* p = storage_.data();
    std::size_t room = storage_.size();
    data_ = static_cast<unsigned char*>(std::align(kReadAlignment, size, p, room));
  }
  unsigned char* data() { return data_; }
  std::size_t size() const { return size_; }

 private:
  std::vector<unsigned char> storage_;
  std::size_t size_;
  unsigned char* data_ = nullptr;
};

// Reads every file to its end in large pieces into one buffer and touches every byte; false
// when a file cannot be opened or read.
bool ReadAll(const std::vector<std::string>& paths, AlignedBuffer& buffer, std::uint64_t& bytes) {
  bytes = 0;
  std::uint64_t acc = 0;
  for (const std::string& path : paths) {
    BandFile file;
    if (!file.Open(path)) return false;
    while (file.Remaining() > 0) {
      const std::size_t n = file.Remaining() < buffer.size() ? static_cast<std::size_t>(file.Remaining())
                                                             : buffer.size();
      if (file.ReadExact(buffer.data(), n) != ReadStatus::kOk) return false;
      for (std::size_t i = 0; i + 8 <= n; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, buffer.data() + i, 8);
        acc ^= w;
      }
      bytes += n;
    }
  }
  g_sink = acc;
  return true;
}

// What the request's callback saw in the last import.
struct CallbackSeen {
  int calls = 0;
  std::string name;
};
CallbackSeen g_seen;

std::int32_t PYX_CDECL FileImported(std::int32_t, const char* name, std::uint32_t) {
  std::size_t n = kNameBytes;
  while (n > 0 && name[n - 1] == ' ') --n;
  ++g_seen.calls;
  g_seen.name.assign(name, n);
  return 0;
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!ParseOptions(argc, argv, o)) return Usage("wrong command line");

  const std::vector<std::string> paths = BandFilePaths(o);
  AlignedBuffer buffer(kReadChunk);
  std::uint64_t bytes = 0;
  if (!ReadAll(paths, buffer, bytes) || bytes == 0) {  // also the warm-up read
    std::fprintf(stderr, "pyx_import_bench: the five band files of %s in %s cannot be read\n", o.entry.c_str(),
                 o.folder.c_str());
    return 1;
  }
  std::printf("recording %s/%s: 5 band files, %llu bytes\n", o.folder.c_str(), o.entry.c_str(),
              static_cast<unsigned long long>(bytes));

  host::PluginClient plugin;
  if (!plugin.Load(o.plugin)) {
    std::fprintf(stderr, "pyx_import_bench: %s\n", plugin.error().c_str());
    return 1;
  }
  host::HostOptions hostOptions;
  hostOptions.touchOnly = true;
  host::EventHost eventHost(hostOptions, stdout);
  const std::vector<void*> table = eventHost.Table();
  if (plugin.Init(1, table.data(), kHostSlots) != 0) {
    std::fprintf(stderr, "pyx_import_bench: PYX_Init refused the host table\n");
    return 1;
  }

  const char* names[] = {o.entry.c_str()};
  std::int32_t result = 0;
  ImportRequest request{};
  request.folder = o.folder.c_str();
  request.fileCount = 1;
  request.fileNames = names;
  request.onFileImported = reinterpret_cast<void*>(&FileImported);
  request.result = &result;
  eventHost.SetRequest(&request);

  const double peakBeforeImport = static_cast<double>(PeakProcessMemoryBytes());
  Clock::duration bestRead = Clock::duration::max(), bestImport = Clock::duration::max();
  std::uint64_t delivered = 0;
  for (int run = 0; run < o.runs; ++run) {
    std::uint64_t readBytes = 0;
    const Clock::time_point r0 = Clock::now();
    const bool read = ReadAll(paths, buffer, readBytes);
    const Clock::time_point r1 = Clock::now();
    if (!read || readBytes != bytes) {
      std::fprintf(stderr, "pyx_import_bench: the band files changed while measuring\n");
      return 1;
    }
    g_seen = CallbackSeen{};
    const std::uint64_t touchedBefore = eventHost.samplesTouched();
    const Clock::time_point i0 = Clock::now();
    plugin.Import(&request);
    const Clock::time_point i1 = Clock::now();
    delivered = eventHost.samplesTouched() - touchedBefore;
    if (g_seen.calls != 1 || g_seen.name.empty() || delivered == 0) {
      std::fprintf(stderr, "pyx_import_bench: the plug-in did not import %s\n", o.entry.c_str());
      return 1;
    }
    if (r1 - r0 < bestRead) bestRead = r1 - r0;
    if (i1 - i0 < bestImport) bestImport = i1 - i0;
  }
  plugin.Shutdown();

  const double mib = static_cast<double>(bytes) / kMiB;
  const double readSeconds = Seconds(bestRead), importSeconds = Seconds(bestImport);
  const double deliveredBytes = static_cast<double>(delivered) * sizeof(float);
  std::printf("read    %.1f MiB in %.3f s = %.0f MiB/s (best of %d, %zu MiB reads)\n", mib, readSeconds,
              mib / readSeconds, o.runs, kReadChunk >> 20);
  std::printf("import  %.1f MiB in %.3f s = %.0f MiB/s (best of %d), ratio %.2f\n", mib, importSeconds,
              mib / importSeconds, o.runs, importSeconds / readSeconds);
  std::printf("delivered %.1f MiB of floats (%.1f %% of the band bytes) to series \"%s\"\n", deliveredBytes / kMiB,
              100.0 * deliveredBytes / static_cast<double>(bytes), g_seen.name.c_str());
  std::printf("peak memory %.1f MiB (%.1f MiB before the first import)\n",
              static_cast<double>(PeakProcessMemoryBytes()) / kMiB, peakBeforeImport / kMiB);
  if (plugin.stackMismatches() != 0) {
    std::fprintf(stderr, "pyx_import_bench: %d export calls returned with a wrong stack pointer\n",
                 plugin.stackMismatches());
    return 1;
  }
  return 0;
}
