// pyx_import_bench: the speed and memory of a whole import, measured against the floors it is
// held to. For one existing recording it times, in alternating rounds that meet the same warm
// page cache after one warm-up read:
//   read    a plain sequential read of the five band files (large reads into one buffer whose
//           words are all read);
//   floor   (--floor) the ideal copying reader: the same reads and conversion as the plug-in and
//           none of its checks (fills of the plug-in's read-ahead capacity, records walked by
//           their headers alone, each block converted straight from the buffer into one float
//           block that the host's PutSamples reads);
//   import  PYX_Import of the recording through the plug-in's exports, with the reference host's
//           procedures bound and PutSamples reading every float of each block, printing nothing.
// The best round of each counts. Then the process's peak memory: the peak resident set and the
// private memory (what the process allocated), each also before the first import.
//
//   pyx_import_bench [--runs N] [--floor] [--parts] [--plugin FILE] FOLDER ENTRY
//   pyx_import_bench [--runs N] [--plugin FILE] FOLDER ENTRY ENTRY...
//
// FOLDER is the request's folder text as a host passes it ("." for the current folder), ENTRY the
// recording's file name (S01.mtb); the band files are ENTRY with RTS5 .. RTS1 for its extension.
// Output (MiB = 2^20 bytes), for example:
//   recording ./S01.mtb: 5 band files, 1610680000 bytes
//   read    1536.1 MiB in 0.280 s = 5493 MiB/s (best of 11, 1 MiB reads)
//   floor   1536.1 MiB in 0.301 s = 5103 MiB/s (best of 11), ratio to the read 1.08
//   import  1536.1 MiB in 0.310 s = 4955 MiB/s (best of 11), ratio to the read 1.11
//   ratios import/read 1.11 import/floor 1.03 floor/read 1.08
//   delivered 1533.5 MiB of floats (99.8 % of the band bytes) to series "series-11"
//   peak memory 5.6 MiB resident, 3.1 MiB private (4.0 and 1.5 MiB before the first import)
// With several entries it imports them as one batch instead and prints the time per recording:
//   batch   200 recordings in 0.071 s = 0.355 ms per recording (best of 11)
// --parts adds where the time of an import goes: a record loop that reads each header and each
// block with an exact read of its own (as the plug-in read before its read-ahead), then with the
// conversion, then with the host's PutSamples; and the import through a host whose PutSamples
// does nothing; each with its ratio to the read.
// Exit status: 0 measured, 1 the recording or the plug-in failed, 2 a wrong command line.
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "bands/band_record_header.h"
#include "bands/read_ahead.h"
#include "bands/sample_conversion.h"
#include "contract/import_request.h"
#include "contract/pyx_host.h"
#include "host/event_host.h"
#include "host/plugin_client.h"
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
constexpr std::size_t kPutSamplesIndex = kSlotPutSamples - 1; // its index in the host table
constexpr std::size_t kNameBytes = 512;

volatile std::uint32_t g_sink;

struct Options {
  int runs = 5;
  bool floor = false;
  bool parts = false;
  std::string plugin = host::DefaultPluginPath();
  std::string folder;
  std::string entry;                // the first entry
  std::vector<std::string> entries; // all of them; more than one makes a batch
};

int Usage(const char* problem) {
  std::fprintf(stderr,
               "pyx_import_bench: %s\nusage: pyx_import_bench [--runs N] [--floor] [--parts] "
               "[--plugin FILE] FOLDER ENTRY [ENTRY...]\n",
               problem);
  return 2;
}

bool ParseOptions(int argc, char** argv, Options& o) {
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool more = i + 1 < argc;
    if (a == "--runs" && more) {
      const std::string_view n = argv[++i];
      const auto [end, error] = std::from_chars(n.data(), n.data() + n.size(), o.runs);
      if (error != std::errc{} || end != n.data() + n.size()) return false;
      continue;
    }
    if (a == "--parts") {
      o.parts = true;
      continue;
    }
    if (a == "--floor") {
      o.floor = true;
      continue;
    }
    if (a == "--plugin" && more) {
      o.plugin = argv[++i];
      continue;
    }
    if (a.rfind("--", 0) == 0) return false;
    positional.push_back(a);
  }
  if (positional.size() < 2 || o.runs < 1) return false;
  o.folder = positional[0];
  o.entry = positional[1];
  o.entries.assign(positional.begin() + 1, positional.end());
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
  for (int digit = 5; digit >= 1; --digit)
    paths.push_back(base + ".RTS" + std::to_string(digit));
  return paths;
}

// A buffer of `size` bytes that starts on an `alignment` boundary.
class AlignedBuffer {
public:
  AlignedBuffer(std::size_t size, std::size_t alignment) : storage_(size + alignment), size_(size) {
    void* p = storage_.data();
    std::size_t room = storage_.size();
    data_ = static_cast<unsigned char*>(std::align(alignment, size, p, room));
  }
  AlignedBuffer(const AlignedBuffer&) = delete;
  AlignedBuffer& operator=(const AlignedBuffer&) = delete;

  unsigned char* data() { return data_; }
  std::size_t size() const { return size_; }

private:
  std::vector<unsigned char> storage_;
  std::size_t size_;
  unsigned char* data_ = nullptr;
};

// Reads every file to its end in large pieces into one buffer and reads every 32-bit word of it,
// the way the host's PutSamples reads every float of a block, so that the two sides differ only
// in what lies between the file and that loop; false when a file cannot be opened or read.
bool ReadAll(const std::vector<std::string>& paths, AlignedBuffer& buffer, std::uint64_t& bytes) {
  bytes = 0;
  std::uint32_t acc = 0;
  for (const std::string& path : paths) {
    BandFile file;
    if (!file.Open(path)) return false;
    while (file.Remaining() > 0) {
      const std::size_t n = file.Remaining() < buffer.size()
                                ? static_cast<std::size_t>(file.Remaining())
                                : buffer.size();
      if (file.ReadExact(buffer.data(), n) != ReadStatus::kOk) return false;
      for (std::size_t i = 0; i + 4 <= n; i += 4) {
        std::uint32_t w;
        std::memcpy(&w, buffer.data() + i, 4);
        acc ^= w;
      }
      bytes += n;
    }
  }
  g_sink = acc;
  return true;
}

// The floor of a copying reader: the plug-in's reads and conversion without any of its checks.
// Each band file is read in fills of the plug-in's read-ahead capacity into memory at the file
// position's offset within a page, as the plug-in fills; the records are walked by their headers
// alone; each block is converted with the active kernel straight from the buffer into one float
// block, which the host's PutSamples reads. A record that runs past the buffered bytes moves to the
// front before the next fill; one larger than the capacity is read into a block of its own.
class FloorReader {
public:
  FloorReader()
      : capacity_(ReadAheadBuffer::kDefaultCapacity),
        buffer_(2 * capacity_ + kReadAlignment, kReadAlignment),
        convert_(ActiveConversionKernel().convert) {}

  // False when a file cannot be opened.
  // False when a file cannot be opened. The blocks go to the host through the PutSamples
  // procedure of its table, as the plug-in hands them over.
  bool Run(const std::vector<std::string>& paths, PutSamplesProc put, std::uint64_t& bytes) {
    bytes = 0;
    for (const std::string& path : paths) {
      BandFile file;
      if (!file.Open(path)) return false;
      bytes += ReadFile(file, put);
    }
    return true;
  }

private:
  std::uint64_t ReadFile(BandFile& file, PutSamplesProc put) {
    next_ = buffer_.data() + capacity_;
    available_ = 0;
    readEnd_ = 0;
    std::uint64_t walked = 0;
    for (;;) {
      if (available_ < band_record::kHeaderBytes && !Fill(file, band_record::kHeaderBytes)) break;
      const BandRecordHeader h = ParseBandRecordHeader(next_);
      next_ += band_record::kHeaderBytes;
      available_ -= band_record::kHeaderBytes;
      const std::size_t words =
          static_cast<std::size_t>(h.channelCount > 0 ? h.channelCount : 0) * h.Scans();
      const std::size_t blockBytes = words * band_record::kWordBytes;
      const std::uint8_t* block = next_;
      if (blockBytes > capacity_) {
        if (!large_ || large_->size() < blockBytes) large_.emplace(blockBytes, kReadAlignment);
        std::memcpy(large_->data(), next_, available_);
        const std::size_t rest = blockBytes - available_;
        if (file.ReadExact(large_->data() + available_, rest) != ReadStatus::kOk) break;
        readEnd_ += rest;
        next_ += available_;
        available_ = 0;
        block = large_->data();
      } else {
        if (available_ < blockBytes && !Fill(file, blockBytes)) break;
        block = next_;
        next_ += blockBytes;
        available_ -= blockBytes;
      }
      if (!floats_ || floats_->size() < blockBytes) floats_.emplace(blockBytes, 64);
      auto* samples = reinterpret_cast<float*>(floats_->data());
      convert_(reinterpret_cast<const std::int32_t*>(block), samples, words);
      put(samples, h.channelCount, h.Scans());
      walked += band_record::kHeaderBytes + blockBytes;
    }
    return walked;
  }

  // Moves the unread bytes in front of the fill point and reads up to the capacity; false when
  // fewer than `needed` bytes are then buffered.
  bool Fill(BandFile& file, std::size_t needed) {
    std::uint8_t* at = buffer_.data() + capacity_ + static_cast<std::size_t>(readEnd_ % 4096);
    std::memmove(at - available_, next_, available_);
    next_ = at - available_;
    const ReadResult r = file.ReadAtMost(at, capacity_);
    readEnd_ += r.bytes;
    available_ += r.bytes;
    return available_ >= needed;
  }

  const std::size_t capacity_;
  AlignedBuffer buffer_;
  const ConvertSamplesFn convert_;
  std::optional<AlignedBuffer> floats_, large_;
  const std::uint8_t* next_ = nullptr;
  std::size_t available_ = 0;
  std::uint64_t readEnd_ = 0;
};

// The parts of an import, rebuilt outside the plug-in for --parts: how far the record loop goes.
enum class Part {
  kRecords, // the 64-byte header, then the data block with one read of its exact size
  kConvert, // and the conversion of the block into floats
  kHost,    // and the host's PutSamples reading every float
};

// Reads the band files record by record as the band stage does, into blocks on a cache line as
// the plug-in's arrays are, and goes as far as `part` with each record. Stops a file at its first
// record whose block is not all there (a recording made for benchmarks has none).
void ReadRecords(const std::vector<std::string>& paths, Part part, host::EventHost& eventHost,
                 std::uint64_t& bytes) {
  constexpr std::size_t kBlockAlignment = 64;
  std::optional<AlignedBuffer> raw, floats; // the same size
  bytes = 0;
  std::uint8_t header[band_record::kHeaderBytes];
  for (const std::string& path : paths) {
    BandFile file;
    if (!file.Open(path)) return;
    while (file.ReadExact(header, sizeof header) == ReadStatus::kOk) {
      const BandRecordHeader h = ParseBandRecordHeader(header);
      const std::uint64_t words =
          static_cast<std::uint64_t>(h.channelCount > 0 ? h.channelCount : 0) *
          static_cast<std::uint64_t>(h.Scans());
      const std::uint64_t blockBytes = words * band_record::kWordBytes;
      if (blockBytes > file.Remaining()) break;
      if (!raw || raw->size() != blockBytes) {
        raw.emplace(static_cast<std::size_t>(blockBytes), kBlockAlignment);
        floats.emplace(static_cast<std::size_t>(blockBytes), kBlockAlignment);
      }
      if (blockBytes > 0 && file.ReadExact(raw->data(), raw->size()) != ReadStatus::kOk) break;
      bytes += sizeof header + blockBytes;
      if (part == Part::kRecords) continue;
      auto* samples = reinterpret_cast<float*>(floats->data());
      ConvertSamples(reinterpret_cast<const std::int32_t*>(raw->data()), samples,
                     static_cast<std::size_t>(words));
      if (part == Part::kHost) eventHost.PutSamples(samples, h.channelCount, h.Scans());
    }
  }
}

// What the request's callback saw in the last import.
struct CallbackSeen {
  int calls = 0;
  std::string name;
};
CallbackSeen g_seen;

std::int32_t PYX_CDECL FileImported(std::int32_t, const char* name, std::uint32_t) {
  std::size_t n = kNameBytes;
  while (n > 0 && name[n - 1] == ' ')
    --n;
  ++g_seen.calls;
  g_seen.name.assign(name, n);
  return 0;
}

// A host whose PutSamples does nothing, for --parts: the plug-in's own share of an import.
std::int32_t PYX_CDECL QuietPutSamples(const float*, std::int32_t, std::int32_t) {
  return 0;
}

double Seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// The shortest of `runs` runs of `step`.
template <typename Step> double BestSeconds(int runs, Step step) {
  Clock::duration best = Clock::duration::max();
  for (int run = 0; run < runs; ++run) {
    const Clock::time_point t0 = Clock::now();
    step();
    const Clock::duration took = Clock::now() - t0;
    if (took < best) best = took;
  }
  return Seconds(best);
}

// One import of the request; false when the host did not receive the recording.
bool ImportOnce(host::PluginClient& plugin, const ImportRequest& request,
                const host::EventHost& eventHost, std::uint64_t& delivered) {
  g_seen = CallbackSeen{};
  const std::uint64_t touchedBefore = eventHost.samplesTouched();
  plugin.Import(&request);
  delivered = eventHost.samplesTouched() - touchedBefore;
  return g_seen.calls == 1 && !g_seen.name.empty();
}

struct Measurement {
  double readSeconds = 0, floorSeconds = 0, importSeconds = 0;
  std::uint64_t delivered = 0; // floats the host read in the last import
  double peakPrivate = 0;      // private memory after the first import, before the floor runs
  bool ok = true;
};

double PrivateBytesNow() {
  return static_cast<double>(PeakPrivateMemoryBytes());
}

// Read, floor (when asked for) and import in turn, `runs` times; the best of each.
Measurement MeasureImport(const Options& o, const std::vector<std::string>& paths,
                          AlignedBuffer& buffer, std::uint64_t bytes, host::PluginClient& plugin,
                          const ImportRequest& request, host::EventHost& eventHost) {
  Measurement m;
  FloorReader floor;
  const auto put = reinterpret_cast<PutSamplesProc>(eventHost.Table()[kPutSamplesIndex]);
  // The plug-in's memory is taken after one import on its own, while its arrays are still held
  // and before the floor has allocated anything.
  m.ok = ImportOnce(plugin, request, eventHost, m.delivered) && m.delivered > 0;
  m.peakPrivate = PrivateBytesNow();
  Clock::duration bestRead = Clock::duration::max(), bestFloor = Clock::duration::max(),
                  bestImport = Clock::duration::max();
  for (int run = 0; run < o.runs && m.ok; ++run) {
    std::uint64_t readBytes = 0, floorBytes = 0;
    const Clock::time_point r0 = Clock::now();
    m.ok = ReadAll(paths, buffer, readBytes) && readBytes == bytes;
    const Clock::time_point r1 = Clock::now();
    if (o.floor) m.ok = m.ok && floor.Run(paths, put, floorBytes) && floorBytes > 0;
    const Clock::time_point f1 = Clock::now();
    m.ok = m.ok && ImportOnce(plugin, request, eventHost, m.delivered) && m.delivered > 0;
    const Clock::time_point i1 = Clock::now();
    bestRead = std::min(bestRead, r1 - r0);
    bestFloor = std::min(bestFloor, f1 - r1);
    bestImport = std::min(bestImport, i1 - f1);
  }
  m.readSeconds = Seconds(bestRead);
  m.floorSeconds = Seconds(bestFloor);
  m.importSeconds = Seconds(bestImport);
  return m;
}

void PrintPart(const char* what, double seconds, double mib, double readSeconds) {
  std::printf("  %-44s %.3f s = %5.0f MiB/s, ratio %.2f\n", what, seconds, mib / seconds,
              seconds / readSeconds);
}

// --parts: the record loop rebuilt outside the plug-in, a stage more in each line, and the import
// through a host whose PutSamples does nothing.
void MeasureParts(const Options& o, const std::vector<std::string>& paths, double mib,
                  double readSeconds, host::PluginClient& plugin, const ImportRequest& request,
                  host::EventHost& eventHost) {
  std::printf("parts (best of %d; ratio to the read):\n", o.runs);
  struct Line {
    Part part;
    const char* what;
  };
  const Line lines[] = {{Part::kRecords, "records read with an exact read each part"},
                        {Part::kConvert, "  and converted"},
                        {Part::kHost, "  and read by the host's PutSamples"}};
  for (const Line& line : lines) {
    std::uint64_t bytes = 0;
    const double s = BestSeconds(o.runs, [&] { ReadRecords(paths, line.part, eventHost, bytes); });
    PrintPart(line.what, s, mib, readSeconds);
  }
  std::vector<void*> quiet = eventHost.Table();
  quiet[kPutSamplesIndex] = reinterpret_cast<void*>(&QuietPutSamples);
  if (plugin.Init(kHostTableVersion, quiet.data(), kHostSlotCount) != 0) return;
  std::uint64_t delivered = 0;
  const double s = BestSeconds(o.runs, [&] { ImportOnce(plugin, request, eventHost, delivered); });
  PrintPart("import, the host's PutSamples doing nothing", s, mib, readSeconds);
}

// A batch of the entries as one request, imported `runs` times after one warm-up import: the
// time per recording of the best run. False when a recording was not imported.
bool MeasureBatch(const Options& o, host::PluginClient& plugin, ImportRequest& request) {
  std::vector<const char*> names;
  for (const std::string& e : o.entries)
    names.push_back(e.c_str());
  request.fileCount = static_cast<std::int32_t>(names.size());
  request.fileNames = names.data();
  bool ok = true;
  const auto once = [&] {
    g_seen = CallbackSeen{};
    plugin.Import(&request);
    ok = ok && g_seen.calls == request.fileCount && !g_seen.name.empty();
  };
  once();
  const double s = BestSeconds(o.runs, once);
  if (!ok) return false;
  std::printf("batch   %zu recordings in %.4f s = %.3f ms per recording (best of %d)\n",
              names.size(), s, 1000.0 * s / static_cast<double>(names.size()), o.runs);
  return true;
}

void PrintMemory(double residentBefore, double privateBefore, double peakPrivate) {
  const double resident = static_cast<double>(PeakProcessMemoryBytes());
  std::printf("peak memory %.1f MiB resident, %.1f MiB private (%.1f and %.1f MiB before the "
              "first import)\n",
              resident / kMiB, peakPrivate / kMiB, residentBefore / kMiB, privateBefore / kMiB);
}

} // namespace

int main(int argc, char** argv) {
  Options o;
  if (!ParseOptions(argc, argv, o)) return Usage("wrong command line");
  const bool batch = o.entries.size() > 1;

  const std::vector<std::string> paths = BandFilePaths(o);
  AlignedBuffer buffer(kReadChunk, kReadAlignment);
  std::uint64_t bytes = 0;
  if (!batch && (!ReadAll(paths, buffer, bytes) || bytes == 0)) { // also the warm-up read
    std::fprintf(stderr, "pyx_import_bench: the five band files of %s in %s cannot be read\n",
                 o.entry.c_str(), o.folder.c_str());
    return 1;
  }
  if (!batch) {
    std::printf("recording %s/%s: 5 band files, %llu bytes\n", o.folder.c_str(), o.entry.c_str(),
                static_cast<unsigned long long>(bytes));
  }

  host::PluginClient plugin;
  if (!plugin.Load(o.plugin)) {
    std::fprintf(stderr, "pyx_import_bench: %s\n", plugin.error().c_str());
    return 1;
  }
  host::HostOptions hostOptions;
  hostOptions.touchOnly = true;
  host::EventHost eventHost(hostOptions, stdout);
  const std::vector<void*> table = eventHost.Table();
  if (plugin.Init(kHostTableVersion, table.data(), kHostSlotCount) != 0) {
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

  const double residentBefore = static_cast<double>(PeakProcessMemoryBytes());
  const double privateBefore = PrivateBytesNow();
  if (batch) {
    if (!MeasureBatch(o, plugin, request)) {
      std::fprintf(stderr, "pyx_import_bench: the batch was not imported whole\n");
      return 1;
    }
    PrintMemory(residentBefore, privateBefore, std::max(privateBefore, PrivateBytesNow()));
    plugin.Shutdown();
    return plugin.stackMismatches() == 0 ? 0 : 1;
  }
  const Measurement m = MeasureImport(o, paths, buffer, bytes, plugin, request, eventHost);
  if (!m.ok) {
    std::fprintf(stderr,
                 "pyx_import_bench: the plug-in did not import %s, or the band files changed\n",
                 o.entry.c_str());
    return 1;
  }

  const double mib = static_cast<double>(bytes) / kMiB;
  const double deliveredBytes = static_cast<double>(m.delivered) * sizeof(float);
  std::printf("read    %.1f MiB in %.3f s = %.0f MiB/s (best of %d, %zu MiB reads)\n", mib,
              m.readSeconds, mib / m.readSeconds, o.runs, kReadChunk >> 20);
  if (o.floor) {
    std::printf("floor   %.1f MiB in %.3f s = %.0f MiB/s (best of %d), ratio to the read %.2f\n",
                mib, m.floorSeconds, mib / m.floorSeconds, o.runs, m.floorSeconds / m.readSeconds);
  }
  std::printf("import  %.1f MiB in %.3f s = %.0f MiB/s (best of %d), ratio to the read %.2f\n", mib,
              m.importSeconds, mib / m.importSeconds, o.runs, m.importSeconds / m.readSeconds);
  if (o.floor) {
    std::printf("ratios import/read %.3f import/floor %.3f floor/read %.3f\n",
                m.importSeconds / m.readSeconds, m.importSeconds / m.floorSeconds,
                m.floorSeconds / m.readSeconds);
  }
  std::printf("delivered %.1f MiB of floats (%.1f %% of the band bytes) to series \"%s\"\n",
              deliveredBytes / kMiB, 100.0 * deliveredBytes / static_cast<double>(bytes),
              g_seen.name.c_str());
  PrintMemory(residentBefore, privateBefore, m.peakPrivate);
  if (o.parts) MeasureParts(o, paths, mib, m.readSeconds, plugin, request, eventHost);
  plugin.Shutdown();
  if (plugin.stackMismatches() != 0) {
    std::fprintf(stderr, "pyx_import_bench: %d export calls returned with a wrong stack pointer\n",
                 plugin.stackMismatches());
    return 1;
  }
  return 0;
}
