// Throughput of every sample-conversion kernel the processor runs, against memcpy of the same
// bytes, for a block that stays in L2 (64 KiB of sample words) and one that does not (64 MiB).
// Bytes per second count the sample words read; the converted block written is the same size.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "bands/sample_conversion.h"
#include "bench/cache_line_allocator.h"

namespace {

constexpr std::int64_t kInL2 = 64 << 10;
constexpr std::int64_t kBeyondCaches = 64 << 20;

struct Blocks {
  std::vector<std::int32_t, pyx::bench::CacheLineAllocator<std::int32_t>> raw;
  std::vector<float, pyx::bench::CacheLineAllocator<float>> out;
};

// One pair of blocks per size, filled once and kept, so the timed loops allocate nothing.
Blocks& BlocksOf(std::int64_t bytes) {
  static Blocks small;
  static Blocks large;
  Blocks& b = bytes == kInL2 ? small : large;
  const auto count = static_cast<std::size_t>(bytes) / sizeof(std::int32_t);
  if (b.raw.size() == count) return b;
  b.raw.resize(count);
  b.out.assign(count, 0.0f);
  std::uint32_t x = 0x2545F491u;
  for (std::int32_t& w : b.raw) {
    x = x * 1664525u + 1013904223u;
    w = static_cast<std::int32_t>(x);
  }
  return b;
}

void Convert(benchmark::State& state, pyx::ConvertSamplesFn convert) {
  Blocks& b = BlocksOf(state.range(0));
  for (auto _ : state) {
    convert(b.raw.data(), b.out.data(), b.raw.size());
    benchmark::DoNotOptimize(b.out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

void Memcpy(benchmark::State& state) {
  Blocks& b = BlocksOf(state.range(0));
  for (auto _ : state) {
    std::memcpy(b.out.data(), b.raw.data(), b.raw.size() * sizeof(std::int32_t));
    benchmark::DoNotOptimize(b.out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

bool RegisterAll() {
  benchmark::RegisterBenchmark("memcpy", Memcpy)->Arg(kInL2)->Arg(kBeyondCaches);
  for (const pyx::ConversionKernel& k : pyx::ConversionKernels()) {
    if (k.convert == nullptr || !k.supported()) continue;
    const std::string name = std::string("convert/") + k.name;
    benchmark::RegisterBenchmark(name.c_str(), Convert, k.convert)->Arg(kInL2)->Arg(kBeyondCaches);
  }
  return true;
}

const bool registered = RegisterAll();

} // namespace
