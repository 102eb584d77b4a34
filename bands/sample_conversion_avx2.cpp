// The AVX2 conversion kernel: eight sample words per step (shift out the top byte, convert the
// signed result, multiply by the scale), two steps per loop turn, the last 1 to 7 words through a
// masked load and store that touch nothing beyond the block. Compiled with -mavx2.
//
// Only unaligned loads and stores: neither the blocks nor, in the 32-bit Windows build, the stack
// are 32-byte aligned. Nothing here runs before the dispatcher has checked the processor: no
// objects with dynamic initialisation, no helpers with external linkage.
#include "bands/sample_conversion_kernels.h"

#if PYX_X86_CONVERSION_KERNELS

#include <immintrin.h>

namespace pyx {
namespace {

// Eight lanes read from kTailMask + 8 - n have their first n lanes set, for n = 1 to 7.
constexpr std::int32_t kTailMask[16] = {-1, -1, -1, -1, -1, -1, -1, -1, 0, 0, 0, 0, 0, 0, 0, 0};

__m256 ConvertEight(__m256i words, __m256 scale) {
  return _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_slli_epi32(words, 8)), scale);
}

__m256i LoadEight(const std::int32_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

} // namespace

void ConvertSamplesAvx2(const std::int32_t* raw, float* out, std::size_t count) {
  const __m256 scale = _mm256_set1_ps(kSampleScale);
  std::size_t i = 0;
  for (; count - i >= 16; i += 16) {
    const __m256i low = LoadEight(raw + i);
    const __m256i high = LoadEight(raw + i + 8);
    _mm256_storeu_ps(out + i, ConvertEight(low, scale));
    _mm256_storeu_ps(out + i + 8, ConvertEight(high, scale));
  }
  if (count - i >= 8) {
    _mm256_storeu_ps(out + i, ConvertEight(LoadEight(raw + i), scale));
    i += 8;
  }
  const std::size_t rest = count - i;
  if (rest == 0) return;
  const __m256i mask = LoadEight(kTailMask + 8 - rest);
  const __m256i words = _mm256_maskload_epi32(reinterpret_cast<const int*>(raw + i), mask);
  _mm256_maskstore_ps(out + i, mask, ConvertEight(words, scale));
}

} // namespace pyx

#endif
