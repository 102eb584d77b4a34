// Throughput of every sample-conversion kernel the processor runs, against memcpy of the same
// bytes, for a block that stays in L2 (64 KiB of sample words) and one that does not (64 MiB),
// timed by the program itself: the Windows build has no benchmark library. Prints MB/s
// (10^6 bytes of sample words read per second); the best of several runs counts.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bands/sample_conversion.h"
#include "bench/cache_line_allocator.h"

namespace {

constexpr std::size_t kBlockBytes[] = {std::size_t{64} << 10, std::size_t{64} << 20};
constexpr std::size_t kBytesPerRun = std::size_t{1} << 30;
constexpr int kRuns = 5;

volatile float sink;

template <typename Step> double BestMegabytesPerSecond(std::size_t bytes, Step step) {
  const std::size_t repeats = kBytesPerRun / bytes;
  step(); // warm the caches and fault the pages in
  double best = 0.0;
  for (int run = 0; run < kRuns; ++run) {
    const auto start = std::chrono::steady_clock::now();
    for (std::size_t r = 0; r < repeats; ++r)
      step();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    const double rate = static_cast<double>(repeats * bytes) / took.count() / 1e6;
    if (rate > best) best = rate;
  }
  return best;
}

} // namespace

int main() {
  for (const std::size_t bytes : kBlockBytes) {
    const std::size_t count = bytes / sizeof(std::int32_t);
    std::vector<std::int32_t, pyx::bench::CacheLineAllocator<std::int32_t>> raw(count);
    std::vector<float, pyx::bench::CacheLineAllocator<float>> out(count);
    std::uint32_t x = 0x2545F491u;
    for (std::int32_t& w : raw) {
      x = x * 1664525u + 1013904223u;
      w = static_cast<std::int32_t>(x);
    }

    std::printf("block %zu KiB\n", bytes >> 10);
    const double copy = BestMegabytesPerSecond(bytes, [&] {
      std::memcpy(out.data(), raw.data(), bytes);
      sink = out[count / 2];
    });
    std::printf("  %-8s %10.0f MB/s\n", "memcpy", copy);
    for (const pyx::ConversionKernel& k : pyx::ConversionKernels()) {
      if (k.convert == nullptr || !k.supported()) continue;
      const double rate = BestMegabytesPerSecond(bytes, [&] {
        k.convert(raw.data(), out.data(), count);
        sink = out[count / 2];
      });
      std::printf("  %-8s %10.0f MB/s  (%.2f x memcpy)\n", k.name, rate, rate / copy);
    }
  }
  std::printf("active kernel: %s\n", pyx::ActiveConversionKernel().name);
  return 0;
}
