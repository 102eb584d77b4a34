// The reference conversion of one sample word, the table of conversion kernels, and the choice of
// the kernel that converts the sample blocks.
//
// This file is compiled without auto-vectorisation, so that the "scalar" kernel really converts one
// word at a time and stays the reference the vector kernels are checked against.
#include "bands/sample_conversion.h"

#include <iterator>

#include "bands/sample_conversion_kernels.h"

#if PYX_X86_CONVERSION_KERNELS
#include <cpuid.h>
#endif

namespace pyx {

// One rounding either way: 256 steps of t are one count.
static_assert(static_cast<double>(kSampleScale) * 256.0 == kValuePerCount);

namespace {

// The rule itself, with internal linkage so that the scalar kernel inlines it (an exported
// function could be interposed in the native shared library and would stay a call).
float ConvertWord(std::uint32_t word) {
  // The top 8 bits fall off; the arithmetic of the signed result carries the sign of bit 23.
  const auto t = static_cast<std::int32_t>(word << 8);
  // Exact: t is a multiple of 256 with at most 24 significant bits. The product is the one
  // rounding.
  return static_cast<float>(t) * kSampleScale;
}

void ConvertSamplesScalar(const std::int32_t* raw, float* out, std::size_t count) {
  // Unrolled, not vectorised: fewer loop instructions per word, still one word at a time.
#pragma GCC unroll 4
  for (std::size_t i = 0; i < count; ++i)
    out[i] = ConvertWord(static_cast<std::uint32_t>(raw[i]));
}

bool AlwaysSupported() {
  return true;
}

#if PYX_X86_CONVERSION_KERNELS
// Whether the operating system saves and restores the XMM and YMM registers on a context switch
// (XCR0 bits 1 and 2). Without that, AVX instructions fault even on a processor that has them.
// Recent compilers' feature check includes this test; it is repeated here so the choice does not
// depend on the toolchain's runtime library.
bool OsSavesYmmState() {
  unsigned eax = 0;
  unsigned ebx = 0;
  unsigned ecx = 0;
  unsigned edx = 0;
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return false;
  if ((ecx & bit_OSXSAVE) == 0) return false;
  unsigned xcr0Low = 0;
  unsigned xcr0High = 0;
  // XGETBV with ECX = 0, spelt as bytes so that this file needs no XSAVE flag.
  __asm__ volatile(".byte 0x0f, 0x01, 0xd0" : "=a"(xcr0Low), "=d"(xcr0High) : "c"(0));
  constexpr unsigned kXmmAndYmmState = 0x6;
  return (xcr0Low & kXmmAndYmmState) == kXmmAndYmmState;
}

bool Sse2Supported() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("sse2");
}

bool Avx2Supported() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") && OsSavesYmmState();
}

constexpr ConvertSamplesFn kSse2 = ConvertSamplesSse2;
constexpr ConvertSamplesFn kAvx2 = ConvertSamplesAvx2;
#else
bool NeverSupported() {
  return false;
}

constexpr ConvertSamplesFn kSse2 = nullptr;
constexpr ConvertSamplesFn kAvx2 = nullptr;
constexpr bool (*Sse2Supported)() = NeverSupported;
constexpr bool (*Avx2Supported)() = NeverSupported;
#endif

// Slowest first: the choice takes the last entry that this build has and the processor runs.
constexpr ConversionKernel kKernels[] = {
    {"scalar", ConvertSamplesScalar, AlwaysSupported},
    {"sse2", kSse2, Sse2Supported},
    {"avx2", kAvx2, Avx2Supported},
};

const ConversionKernel& ChooseKernel() {
  for (std::size_t i = std::size(kKernels); i-- > 1;) {
    if (kKernels[i].convert != nullptr && kKernels[i].supported()) return kKernels[i];
  }
  return kKernels[0];
}

} // namespace

float ConvertSample(std::uint32_t word) {
  return ConvertWord(word);
}

std::span<const ConversionKernel> ConversionKernels() {
  return kKernels;
}

const ConversionKernel& ActiveConversionKernel() {
  static const ConversionKernel& active = ChooseKernel();
  return active;
}

void ConvertSamples(const std::int32_t* raw, float* out, std::size_t count) {
  ActiveConversionKernel().convert(raw, out, count);
}

} // namespace pyx
