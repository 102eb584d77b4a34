// The SSE2 conversion kernel: four sample words per step (shift out the top byte, convert the
// signed result, multiply by the scale), two steps per loop turn, the last 1 to 3 words one by one.
// Compiled with -msse2.
#include "bands/sample_conversion_kernels.h"

#if PYX_X86_CONVERSION_KERNELS

#include <emmintrin.h>

namespace pyx {
namespace {

__m128 ConvertFour(__m128i words, __m128 scale) {
  return _mm_mul_ps(_mm_cvtepi32_ps(_mm_slli_epi32(words, 8)), scale);
}

__m128i LoadFour(const std::int32_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

float ConvertOne(std::int32_t word) {
  return static_cast<float>(static_cast<std::int32_t>(static_cast<std::uint32_t>(word) << 8)) *
         kSampleScale;
}

} // namespace

void ConvertSamplesSse2(const std::int32_t* raw, float* out, std::size_t count) {
  const __m128 scale = _mm_set1_ps(kSampleScale);
  std::size_t i = 0;
  for (; count - i >= 8; i += 8) {
    const __m128i low = LoadFour(raw + i);
    const __m128i high = LoadFour(raw + i + 4);
    _mm_storeu_ps(out + i, ConvertFour(low, scale));
    _mm_storeu_ps(out + i + 4, ConvertFour(high, scale));
  }
  if (count - i >= 4) {
    _mm_storeu_ps(out + i, ConvertFour(LoadFour(raw + i), scale));
    i += 4;
  }
  for (; i < count; ++i)
    out[i] = ConvertOne(raw[i]);
}

} // namespace pyx

#endif
