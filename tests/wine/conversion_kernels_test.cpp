// The conversion kernels as the 32-bit build compiles them (SSE2 code generation, the i686
// vector kernels), run under Wine: every kernel the processor supports gives, for all 2^24 sample
// values with several top bytes, exactly v * 625 / 2^19 rounded once to single precision.
#include <cstdint>
#include <cstring>
#include <vector>

#include "bands/sample_conversion.h"
#include "tests/wine/wine_check.h"

namespace {

float Exact(std::uint32_t word) {
  const std::int32_t v = static_cast<std::int32_t>(word << 8) >> 8;
  return static_cast<float>(static_cast<double>(v) * 625.0 / 524288.0);
}

TEST(EveryKernelIsExactForEverySampleValue) {
  constexpr std::size_t kCount = 1u << 24;
  std::vector<std::int32_t> raw(kCount);
  std::vector<float> expected(kCount), out(kCount);
  for (const std::uint32_t top : {0x00u, 0xFFu, 0x5Au}) {
    for (std::uint32_t v = 0; v < kCount; ++v) {
      const std::uint32_t word = (top << 24) | v;
      raw[v] = static_cast<std::int32_t>(word);
      expected[v] = Exact(word);
    }
    for (const pyx::ConversionKernel& k : pyx::ConversionKernels()) {
      if (k.convert == nullptr || !k.supported()) continue;
      wine_check::Context() = k.name;
      std::memset(out.data(), 0xAB, kCount * sizeof(float));
      // An odd start and length, so that every kernel also runs its unaligned head and its tail.
      k.convert(raw.data() + 1, out.data() + 1, kCount - 2);
      k.convert(raw.data(), out.data(), 1);
      k.convert(raw.data() + kCount - 1, out.data() + kCount - 1, 1);
      EXPECT_EQ(std::memcmp(out.data(), expected.data(), kCount * sizeof(float)), 0);
    }
  }
  EXPECT_TRUE(pyx::ActiveConversionKernel().supported());
}

} // namespace

int main() {
  return wine_check::RunAll();
}
