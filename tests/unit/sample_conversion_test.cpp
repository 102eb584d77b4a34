// Conversion of raw sample words: every kernel against an exact formulation of the rule over all
// 2^24 sample values, the listed words, the kernel table and its choice, and every kernel against
// the reference at all short lengths and alignments without touching anything beyond the block.
#include "bands/sample_conversion.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace pyx {
namespace {

// v * 625 / 2^19 with v the low 24 bits read as two's complement: exact in double
// (|v * 625| < 2^33, and the division is by a power of two), then rounded once to float.
float ExactQuotient(std::uint32_t word) {
  const std::int64_t low = word & 0xFFFFFFu;
  const std::int64_t v = low >= 0x800000 ? low - 0x1000000 : low;
  return static_cast<float>(static_cast<double>(v) * 625.0 / 524288.0);
}

std::uint32_t Bits(float x) {
  return std::bit_cast<std::uint32_t>(x);
}

// The first element where two float arrays differ in their bits, or count.
std::size_t FirstDifference(const float* a, const float* b, std::size_t count) {
  if (std::memcmp(a, b, count * sizeof(float)) == 0) return count;
  std::size_t i = 0;
  while (Bits(a[i]) == Bits(b[i]))
    ++i;
  return i;
}

struct ListedWord {
  std::uint32_t word;
  float value;
};

// Written from the rule by hand: full scale, one step, half scale, the top byte ignored.
constexpr ListedWord kListedWords[] = {
    {0x00000001u, 0.0011920928955078125f},
    {0x00FFFFFFu, -0.0011920928955078125f},
    {0x00800000u, -10000.0f},
    {0x007FFFFFu, 9999.9990234375f},
    {0x00400000u, 5000.0f},
    {0xFF000001u, 0.0011920928955078125f},
    {0x12345678u, 4088.88818359375f},
    {0x00000000u, 0.0f},
};

TEST(SampleConversion, ReferenceGivesListedValues) {
  for (const ListedWord& c : kListedWords) {
    SCOPED_TRACE(testing::Message() << std::hex << "word 0x" << c.word);
    EXPECT_EQ(Bits(ConvertSample(c.word)), Bits(c.value));
    EXPECT_EQ(Bits(ExactQuotient(c.word)), Bits(c.value));
  }
}

TEST(SampleConversion, CountIsTheLowTwentyFourBitsSignExtended) {
  struct Case {
    std::uint32_t word;
    std::int32_t count;
  };
  // Written from the rule by hand: both ends of the range, both sides of the sign bit, the top
  // byte set in every way.
  constexpr Case kCases[] = {
      {0x00000000u, 0},  {0x00000001u, 1},        {0x007FFFFFu, 8388607}, {0x00800000u, -8388608},
      {0x00FFFFFFu, -1}, {0xFF800000u, -8388608}, {0xFF7FFFFFu, 8388607}, {0xFF000000u, 0},
      {0x80000001u, 1},  {0xFFFFFFFFu, -1},       {0x12345678u, 3430008}, {0x01800001u, -8388607},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << std::hex << "word 0x" << c.word);
    EXPECT_EQ(SampleCount(c.word), c.count);
    // The conversion is the count times the value of one count, rounded once.
    EXPECT_EQ(Bits(ConvertSample(c.word)),
              Bits(static_cast<float>(static_cast<double>(c.count) * kValuePerCount)));
  }
  EXPECT_EQ(kValuePerCount, 0.0011920928955078125); // 625 / 2^19
  EXPECT_EQ(8388608 * kValuePerCount, 10000.0);     // full scale
}

TEST(SampleConversion, TableListsScalarSse2Avx2AndActiveIsFastestSupported) {
  const auto kernels = ConversionKernels();
  ASSERT_EQ(kernels.size(), 3u);
  EXPECT_STREQ(kernels[0].name, "scalar");
  EXPECT_STREQ(kernels[1].name, "sse2");
  EXPECT_STREQ(kernels[2].name, "avx2");
  ASSERT_NE(kernels[0].convert, nullptr);
  EXPECT_TRUE(kernels[0].supported());
#if defined(__x86_64__) || defined(__i386__)
  EXPECT_NE(kernels[1].convert, nullptr);
  EXPECT_NE(kernels[2].convert, nullptr);
#endif

  const ConversionKernel* fastest = &kernels[0];
  for (const ConversionKernel& k : kernels) {
    if (k.convert != nullptr && k.supported()) fastest = &k;
  }
  EXPECT_EQ(&ActiveConversionKernel(), fastest) << "active: " << ActiveConversionKernel().name;
  EXPECT_EQ(&ActiveConversionKernel(), &ActiveConversionKernel());
}

TEST(SampleConversion, ConvertSamplesGivesListedValues) {
  std::vector<std::int32_t> raw;
  std::vector<float> expected;
  for (const ListedWord& c : kListedWords) {
    raw.push_back(static_cast<std::int32_t>(c.word));
    expected.push_back(c.value);
  }
  std::vector<float> out(raw.size(), 1.0f);
  ConvertSamples(raw.data(), out.data(), raw.size());
  const std::size_t at = FirstDifference(out.data(), expected.data(), raw.size());
  EXPECT_EQ(at, raw.size()) << std::hex << "word 0x" << raw[at];
}

// One test instance per kernel of the table, skipped when this build or this processor lacks it.
class SampleConversionKernel : public testing::TestWithParam<std::size_t> {
protected:
  void SetUp() override {
    const ConversionKernel& k = ConversionKernels()[GetParam()];
    if (k.convert == nullptr) GTEST_SKIP() << k.name << " is not part of this build";
    if (!k.supported()) GTEST_SKIP() << "this processor cannot run " << k.name;
    convert_ = k.convert;
  }

  ConvertSamplesFn convert_ = nullptr;
};

TEST_P(SampleConversionKernel, EverySampleValueIsTheExactQuotientRoundedOnce) {
  // Chunks of consecutive sample values; each chunk once with top byte 0x00, once with 0xFF and
  // once with a top byte that changes from word to word, so that all 256 of them occur.
  constexpr std::uint32_t kValues = 1u << 24;
  constexpr std::uint32_t kChunk = 1u << 16;
  std::vector<float> expected(kChunk);
  std::vector<float> out(kChunk);
  std::vector<std::int32_t> raw(kChunk);
  const auto topByte = [](int pass, std::uint32_t v) -> std::uint32_t {
    if (pass == 0) return 0x00;
    if (pass == 1) return 0xFF;
    return (v * 0x9E3779B1u) >> 24;
  };
  for (std::uint32_t base = 0; base < kValues; base += kChunk) {
    for (std::uint32_t i = 0; i < kChunk; ++i)
      expected[i] = ExactQuotient(base + i);
    for (int pass = 0; pass < 3; ++pass) {
      for (std::uint32_t i = 0; i < kChunk; ++i) {
        const std::uint32_t v = base + i;
        raw[i] = static_cast<std::int32_t>(topByte(pass, v) << 24 | v);
      }
      convert_(raw.data(), out.data(), kChunk);
      const std::size_t at = FirstDifference(out.data(), expected.data(), kChunk);
      ASSERT_EQ(at, kChunk) << std::hex << "word 0x" << static_cast<std::uint32_t>(raw[at])
                            << " gave bits 0x" << Bits(out[at]) << ", expected 0x"
                            << Bits(expected[at]);
    }
  }
}

TEST_P(SampleConversionKernel, GivesListedValuesAtEveryPositionOfABlock) {
  // The listed words repeated over five widths of the widest kernel, so each passes through the
  // main loop, the single step and the tail.
  constexpr std::size_t kCount = 40;
  std::vector<std::int32_t> raw(kCount);
  std::vector<float> expected(kCount);
  for (std::size_t i = 0; i < kCount; ++i) {
    const ListedWord& c = kListedWords[(i * 3) % std::size(kListedWords)];
    raw[i] = static_cast<std::int32_t>(c.word);
    expected[i] = c.value;
  }
  std::vector<float> out(kCount, 1.0f);
  convert_(raw.data(), out.data(), kCount);
  const std::size_t at = FirstDifference(out.data(), expected.data(), kCount);
  EXPECT_EQ(at, kCount) << "position " << at;
}

// Two turns of the widest kernel's loop (16 words) plus a few, at every offset within 32 bytes.
constexpr std::size_t kMaxLength = 2 * 16 + 5;
constexpr std::size_t kMaxOffset = 8;
constexpr std::uint32_t kGuardBits = 0x7FC0DEADu; // a quiet NaN no conversion can produce

std::vector<std::int32_t> MixedWords(std::size_t count) {
  std::vector<std::int32_t> words(count);
  std::uint32_t x = 0x2545F491u;
  for (std::int32_t& w : words) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    w = static_cast<std::int32_t>(x);
  }
  return words;
}

TEST_P(SampleConversionKernel, MatchesReferenceAtEveryLengthAndOffsetWithinItsBlock) {
  alignas(64) std::int32_t source[kMaxOffset + kMaxLength];
  alignas(64) float destination[kMaxOffset + kMaxLength + kMaxOffset];
  const std::vector<std::int32_t> words = MixedWords(std::size(source));
  std::memcpy(source, words.data(), sizeof source);
  const float guard = std::bit_cast<float>(kGuardBits);

  for (std::size_t length = 0; length <= kMaxLength; ++length) {
    for (std::size_t from = 0; from < kMaxOffset; ++from) {
      for (std::size_t to = 0; to < kMaxOffset; ++to) {
        SCOPED_TRACE(testing::Message()
                     << "length " << length << ", source +" << from << ", destination +" << to);
        for (float& f : destination)
          f = guard;
        convert_(source + from, destination + to, length);

        for (std::size_t i = 0; i < std::size(destination); ++i) {
          const bool inside = i >= to && i < to + length;
          const float want =
              inside ? ConvertSample(static_cast<std::uint32_t>(source[from + i - to])) : guard;
          ASSERT_EQ(Bits(destination[i]), Bits(want)) << "element " << i;
        }
      }
    }
  }
}

// A read-write page between two inaccessible ones: any access just before or just after the page
// faults.
class GuardedPage {
public:
  GuardedPage() {
    size_ = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    void* p = mmap(nullptr, 3 * size_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return;
    base_ = static_cast<unsigned char*>(p);
    if (mprotect(base_ + size_, size_, PROT_READ | PROT_WRITE) != 0) Unmap();
  }
  ~GuardedPage() { Unmap(); }
  GuardedPage(const GuardedPage&) = delete;
  GuardedPage& operator=(const GuardedPage&) = delete;

  bool ok() const { return base_ != nullptr; }
  unsigned char* begin() const { return base_ + size_; }
  unsigned char* end() const { return base_ + 2 * size_; }

private:
  void Unmap() {
    if (base_ != nullptr) munmap(base_, 3 * size_);
    base_ = nullptr;
  }
  unsigned char* base_ = nullptr;
  std::size_t size_ = 0;
};

TEST_P(SampleConversionKernel, TouchesNothingOutsideSourceAndDestination) {
  GuardedPage in;
  GuardedPage out;
  ASSERT_TRUE(in.ok() && out.ok());
  const std::vector<std::int32_t> words = MixedWords(kMaxLength);
  convert_(nullptr, nullptr, 0); // an empty block may come without storage

  for (std::size_t length = 0; length <= kMaxLength; ++length) {
    SCOPED_TRACE(testing::Message() << "length " << length);
    const std::size_t bytes = length * sizeof(std::int32_t);
    // Blocks at the start of their pages, then at their ends.
    for (const bool atEnd : {false, true}) {
      auto* source = reinterpret_cast<std::int32_t*>(atEnd ? in.end() - bytes : in.begin());
      auto* destination = reinterpret_cast<float*>(atEnd ? out.end() - bytes : out.begin());
      if (length > 0) std::memcpy(source, words.data(), bytes);
      convert_(source, destination, length);
      for (std::size_t i = 0; i < length; ++i) {
        ASSERT_EQ(Bits(destination[i]), Bits(ConvertSample(static_cast<std::uint32_t>(words[i]))))
            << "element " << i;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(SampleConversion, SampleConversionKernel,
                         testing::Range<std::size_t>(0, ConversionKernels().size()),
                         [](const testing::TestParamInfo<std::size_t>& param) {
                           return std::string(ConversionKernels()[param.param].name);
                         });

} // namespace
} // namespace pyx
