// The per-instruction-set conversion kernels and the constant they share. Each kernel lives in its
// own file compiled with its own instruction-set flags; only the dispatcher in
// sample_conversion.cpp, compiled for the baseline processor, decides which one may run.
//
// Files built with wider instruction sets must not share inline functions or templates with the
// rest of the core: the linker keeps one copy of each, and an AVX2 copy reached from the scalar
// path would fault on an older processor. Their helpers therefore have internal linkage.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#define PYX_X86_CONVERSION_KERNELS 1
#else
#define PYX_X86_CONVERSION_KERNELS 0
#endif

namespace pyx {

// 625 * 2^-27: the step of t = 256 * v, so that full scale 2^23 of v maps to 10000.
inline constexpr std::uint32_t kSampleScaleBits = 0x369C4000u;
inline constexpr float kSampleScale = std::bit_cast<float>(kSampleScaleBits);
static_assert(kSampleScale == 625.0f / 134217728.0f);

#if PYX_X86_CONVERSION_KERNELS
// Four words per step, SSE2.
void ConvertSamplesSse2(const std::int32_t* raw, float* out, std::size_t count);
// Eight words per step, AVX2; the last 1 to 7 words through masked loads and stores.
void ConvertSamplesAvx2(const std::int32_t* raw, float* out, std::size_t count);
#endif

} // namespace pyx
