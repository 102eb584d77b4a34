// Conversion of raw 24-bit sample words into single-precision values (full scale 10000):
// x = v * 625 / 2^19 rounded once to single precision, where v is the low 24 bits of the word
// read as two's complement. Every kernel gives the same bits for every input. Beside it, the
// count v of a word and the value of one count, for readers that keep the counts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace pyx {

using ConvertSamplesFn = void (*)(const std::int32_t* raw, float* out, std::size_t count);

struct ConversionKernel {
  const char* name;         // "scalar", "sse2", "avx2"
  ConvertSamplesFn convert; // null when this build has no such kernel
  bool (*supported)();      // whether the running processor can execute it
};

// Every kernel compiled into this build, the scalar reference first.
std::span<const ConversionKernel> ConversionKernels();

// The fastest supported kernel, chosen once at first use.
const ConversionKernel& ActiveConversionKernel();

// Converts `count` words with the active kernel. `raw` and `out` need no particular alignment.
void ConvertSamples(const std::int32_t* raw, float* out, std::size_t count);

// The reference conversion of one word.
float ConvertSample(std::uint32_t word);

// The value of one count: value = count x kValuePerCount, so that full scale 2^23 is 10000.
inline constexpr double kValuePerCount = 625.0 / 524288.0; // 625 / 2^19, exact

// The count a word holds: its low 24 bits as two's complement; the top 8 bits are not part of
// the sample.
constexpr std::int32_t SampleCount(std::uint32_t word) {
  return static_cast<std::int32_t>(word << 8) >> 8;
}

} // namespace pyx
