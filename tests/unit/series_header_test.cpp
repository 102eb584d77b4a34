// The series header block: its default image byte for byte, the offset-addressed writers and
// readers with their exact little-endian images, and the readers of floats, texts, the gain ratio
// and the line text against their writers.
#include "station/series_header.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace pyx {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Stores the bytes one after another from `at`. Nothing checks the end of `b`, so the caller must
// keep the whole run inside it.
void Poke(Bytes& b, std::size_t at, std::initializer_list<std::uint8_t> bytes) {
  for (std::uint8_t v : bytes)
    b[at++] = v;
}

// Fills exactly `width` bytes: the text from the left, then blanks, with no terminator; longer
// text is cut. "UNKNOWN" in 16 bytes becomes 7 letters and 9 blanks.
void PokeText(Bytes& b, std::size_t at, std::size_t width, const std::string& text) {
  for (std::size_t i = 0; i < width; ++i)
    b[at + i] = i < text.size() ? text[i] : ' ';
}

// The default block written out by hand from the layout table, with literal byte images.
Bytes ExpectedDefaultBlock() {
  // Starting from zeros means that every byte not poked below is itself expected to be 0. No
  // writer from the tested header is used here, so a mistake in one cannot appear on both sides of
  // the comparison.
  Bytes b(2048, 0);
  PokeText(b, 0, 8, "<ATTXHD>");
  Poke(b, 10, {0x20, 0x00});                                     // int16 32
  Poke(b, 16, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x3F}); // float64 1.0
  PokeText(b, 62, 16, "UNKNOWN");
  for (int k = 0; k < 16; ++k) {
    // Sixteen slots of 54 bytes: slot 0 starts at 88 and slot 15 at 898, ending just before 952,
    // so none reaches the float at 980.
    const std::size_t s = 88 + 54 * static_cast<std::size_t>(k);
    Poke(b, s + 2, {0x01, 0x00});             // sensorKind 1
    Poke(b, s + 4, {0x01, 0x00});             // axis 1
    Poke(b, s + 6, {0x00, 0x00, 0xC8, 0x42}); // length 100.0f
    // The text counts from one while k counts from zero: slot 0 holds "1" and slot 15 holds "16",
    // each padded to 4 bytes.
    PokeText(b, s + 10, 4, std::to_string(k + 1));
    PokeText(b, s + 14, 16, "UNKNOWN");
    // Little-endian 0x80010001: numerator 1 in the low half, denominator 1 above it, and bit 31
    // set.
    Poke(b, s + 30, {0x01, 0x00, 0x01, 0x80}); // gainRatio 1/1
  }
  Poke(b, 980, {0x00, 0x00, 0x80, 0x3F}); // float32 1.0
  PokeText(b, 2046, 2, "$$");
  return b;
}

// Index of the first differing byte, or -1.
long FirstDifference(const Bytes& a, const std::uint8_t* b) {
  // Only the size of `a` bounds the walk, so `b` must supply at least that many bytes. Returning
  // the index lets a failing test show the layout offset that is wrong.
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) return static_cast<long>(i);
  }
  return -1;
}

TEST(SeriesHeader, DefaultBlockMatchesTheLayoutByteForByte) {
  const Bytes expected = ExpectedDefaultBlock();
  // A byte that the initialiser skips keeps the previous fill. With 0x00 alone, a skipped byte
  // whose expected value is zero would go unnoticed; 0xAA and 0xFF reveal it.
  for (std::uint8_t previous : {0x00, 0xAA, 0xFF}) {
    SCOPED_TRACE(static_cast<int>(previous));
    SeriesHeader block;
    block.fill(previous);
    InitSeriesHeader(block);
    EXPECT_EQ(FirstDifference(expected, block.data()), -1);
  }
}

struct PutTextCase {
  const char* name;
  int width;
  std::string text;
  std::string expectedField; // the `width` bytes at the offset afterwards (when width > 0)
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name in place of
// the raw parameter.
void PrintTo(const PutTextCase& c, std::ostream* os) {
  *os << c.name;
}

class SeriesHeaderPutText : public testing::TestWithParam<PutTextCase> {};

TEST_P(SeriesHeaderPutText, WritesExactlyTheFieldCutOrPadded) {
  const PutTextCase& c = GetParam();
  Bytes block(128, 0x5A);
  const std::size_t at = 10;
  PutText(block.data(), at, c.width, c.text);
  // A width of zero or less means an empty field. Casting -5 straight to size_t would give a huge
  // length and send the range below far outside the block.
  const std::size_t w = c.width > 0 ? static_cast<std::size_t>(c.width) : 0;
  EXPECT_EQ(std::string(block.begin() + at, block.begin() + at + w), c.expectedField);
  // Every byte outside the field must keep 0x5A, which catches padding that runs too far or a
  // terminator written after the text.
  for (std::size_t i = 0; i < block.size(); ++i) {
    if (i >= at && i < at + w) continue;
    ASSERT_EQ(block[i], 0x5A) << "byte " << i << " outside the field was written";
  }
}

// In "lineText" the input has 8 characters and 21 blanks, so 35 more blanks fill the 64 bytes.
// "nulIsContent" builds its strings with explicit lengths, because a plain literal would end at
// the NUL; the writer has to go by length too.
INSTANTIATE_TEST_SUITE_P(
    SeriesHeader, SeriesHeaderPutText,
    testing::Values(PutTextCase{"shortPadded", 16, "EE", "EE" + std::string(14, ' ')},
                    PutTextCase{"lineText", 64, "Line:L12" + std::string(21, ' '),
                                "Line:L12" + std::string(21 + 35, ' ')},
                    PutTextCase{"longCut", 4, "123456789012", "1234"},
                    PutTextCase{"exact", 8, "<ATTITM>", "<ATTITM>"},
                    PutTextCase{"emptyIsBlanks", 16, "", std::string(16, ' ')},
                    PutTextCase{"nulIsContent", 4, std::string("a\0b", 3), std::string("a\0b ", 4)},
                    PutTextCase{"widthZero", 0, "abc", ""},
                    PutTextCase{"widthNegative", -5, "abc", ""}),
    [](const auto& tc) { return std::string(tc.param.name); });

TEST(SeriesHeader, IntegerAndFloatImagesAreLittleEndian) {
  struct Case {
    const char* name;
    void (*put)(std::uint8_t*);
    Bytes image;
  };
  // Each lambda captures nothing, so it converts to the plain function pointer in Case. The image
  // size also tells the loop how many bytes the writer may touch: 0x12345 as int16 leaves 45 23
  // and drops the upper bits.
  const std::vector<Case> cases = {
      {"int32 0x80010001",
       [](std::uint8_t* p) { PutInt32(p, 1, static_cast<std::int32_t>(0x80010001u)); },
       {0x01, 0x00, 0x01, 0x80}},
      {"int32 -2", [](std::uint8_t* p) { PutInt32(p, 1, -2); }, {0xFE, 0xFF, 0xFF, 0xFF}},
      {"int16 -1", [](std::uint8_t* p) { PutInt16(p, 1, -1); }, {0xFF, 0xFF}},
      {"int16 keeps low 16 bits", [](std::uint8_t* p) { PutInt16(p, 1, 0x12345); }, {0x45, 0x23}},
      {"int16 36", [](std::uint8_t* p) { PutInt16(p, 1, 36); }, {0x24, 0x00}},
      {"float32 100.0",
       [](std::uint8_t* p) { PutFloat32(p, 1, 100.0f); },
       {0x00, 0x00, 0xC8, 0x42}},
      {"float32 -0.0", [](std::uint8_t* p) { PutFloat32(p, 1, -0.0f); }, {0x00, 0x00, 0x00, 0x80}},
      {"float64 15.0",
       [](std::uint8_t* p) { PutFloat64(p, 1, 15.0); },
       {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x2E, 0x40}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes block(16, 0x77);
    c.put(block.data()); // offset 1: unaligned on purpose
    EXPECT_EQ(block[0], 0x77);
    EXPECT_EQ(Bytes(block.begin() + 1, block.begin() + 1 + c.image.size()), c.image);
    EXPECT_EQ(block[1 + c.image.size()], 0x77);
  }
}

TEST(SeriesHeader, ReadersSignExtend) {
  // Byte 0 is only there to make the fields start at odd offsets: FF FF at 1, 01 00 01 80 at 3, 00
  // 80 at 7 and FF 7F at 9.
  const std::uint8_t bytes[] = {0x00, 0xFF, 0xFF, 0x01, 0x00, 0x01, 0x80, 0x00, 0x80, 0xFF, 0x7F};
  EXPECT_EQ(GetInt16(bytes, 1), -1);
  EXPECT_EQ(GetInt32(bytes, 3), -2147418111); // 0x80010001
  EXPECT_EQ(GetInt16(bytes, 7), -32768);
  EXPECT_EQ(GetInt16(bytes, 9), 32767);
}

TEST(SeriesHeader, WritersAndReadersRoundTrip) {
  SeriesHeader block{};
  // The values stay within the 16-bit range, ends included; anything wider would lose its upper
  // bits and not read back equal.
  for (std::int32_t v : {0, 1, -1, 32767, -32768, 4}) {
    PutInt16(block.data(), series_header::kNumChannels, v);
    EXPECT_EQ(GetInt16(block.data(), series_header::kNumChannels), v);
  }
  // The lowest int32 is spelled as a subtraction because 2147483648 does not fit an int, so
  // negating that literal would not be an int expression.
  for (std::int32_t v : {0, 1557657000, -2147483647 - 1, 2147483647}) {
    PutInt32(block.data(), series_header::kStartTime, v);
    EXPECT_EQ(GetInt32(block.data(), series_header::kStartTime), v);
  }
}

TEST(SeriesHeader, FloatReadersGiveBackEveryBitWritten) {
  // Unaligned, with the bit patterns that a reader through the wrong width or byte order, or one
  // that converts through an integer, would change.
  const float floats[] = {0.0f,
                          -0.0f,
                          100.0f,
                          12.5f,
                          -1.0e-40f /* subnormal */,
                          3.4028235e38f,
                          std::numeric_limits<float>::infinity(),
                          std::numeric_limits<float>::quiet_NaN()};
  std::uint8_t block[16] = {};
  for (const float f : floats) {
    PutFloat32(block, 3, f);
    // Bits are compared rather than values: -0.0f equals 0.0f, which would hide a lost sign, and a
    // NaN never equals itself, which would fail a correct round trip.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(GetFloat32(block, 3)), std::bit_cast<std::uint32_t>(f))
        << f;
  }
  // Hand-written bytes pin the order. A writer and a reader that swapped bytes in the same way
  // would pass the round trip above but not this.
  const std::uint8_t hundred[] = {0x00, 0x00, 0x00, 0xC8, 0x42}; // 100.0f at offset 1
  EXPECT_EQ(GetFloat32(hundred, 1), 100.0f);
  for (const double d : {0.0, -0.0, 15.0, 192000.0, 1.0 / 3.0, -1.0e-310}) {
    PutFloat64(block, 5, d);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(GetFloat64(block, 5)), std::bit_cast<std::uint64_t>(d))
        << d;
  }
}

TEST(SeriesHeader, GainRatioPacksAndReadsBothTerms) {
  struct Case {
    std::uint32_t numerator;
    std::uint32_t denominator;
    std::uint32_t field;
  };
  // Written from the layout: numerator in bits 0-15, denominator in 16-30, bit 31 always set.
  const Case cases[] = {
      {1, 1, 0x80010001u},  {32766, 1, 0x80017FFEu},     {1, 32766, 0xFFFE0001u},
      {10, 1, 0x8001000Au}, {1, 10, 0x800A0001u},        {355, 113, 0x80710163u},
      {0, 0, 0x80000000u},  {65535, 32767, 0xFFFFFFFFu},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.numerator << "/" << c.denominator);
    // For 355/113 the numerator is 0x0163 and the denominator 0x0071; with bit 31 set the upper
    // half becomes 0x8071, giving 0x80710163.
    EXPECT_EQ(PackGainRatio(c.numerator, c.denominator), c.field);
    // The numerator is read unsigned: 65535 must come back as 65535, not as -1.
    EXPECT_EQ(GainNumerator(c.field), static_cast<std::int32_t>(c.numerator));
    EXPECT_EQ(GainDenominator(c.field), static_cast<std::int32_t>(c.denominator));
    SeriesHeader block{};
    // kGainRatio is relative to a slot, so the pointer is moved to the start of slot 3 first.
    std::uint8_t* slot = block.data() + series_header::SlotOffset(3);
    PutInt32(slot, series_header::kGainRatio, static_cast<std::int32_t>(c.field));
    // The mark in bit 31 makes the stored int32 negative; the cast back to unsigned restores the
    // same 32 bits for the term readers.
    const auto read = static_cast<std::uint32_t>(GetInt32(slot, series_header::kGainRatio));
    EXPECT_EQ(GainNumerator(read), static_cast<std::int32_t>(c.numerator));
    EXPECT_EQ(GainDenominator(read), static_cast<std::int32_t>(c.denominator));
  }
  // Bit 31 is the mark, not part of the denominator.
  EXPECT_EQ(GainDenominator(0x80000000u), 0);
}

TEST(SeriesHeader, LineTextIsThePrefixAndTheNameReadBack) {
  struct Case {
    const char* name;
    std::string lineName;
    std::string text; // the 64 bytes at 1982, blanks included
    std::string readBack;
  };
  // Longer than the field can hold: "Line:" takes 5 of the 64 bytes, so 59 of the 70 letters
  // survive.
  const std::string longName(70, 'L');
  const Case cases[] = {
      {"short", "L1", "Line:L1" + std::string(57, ' '), "L1"},
      {"empty", "", "Line:" + std::string(59, ' '), ""},
      {"inner blanks kept", "North A", "Line:North A" + std::string(52, ' '), "North A"},
      {"cut at the width", longName, "Line:" + std::string(59, 'L'), std::string(59, 'L')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SeriesHeader block{};
    block.fill(0x5A);
    PutLineText(block.data(), c.lineName);
    // The literal offset and length check the position of the field as well as its content,
    // independently of the header's constants.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(block.data()) + 1982, 64), c.text);
    // Bytes 1981 and 2046 are the direct neighbours of the field. In the default block 2046 is
    // where "$$" begins, so an overrun would damage the end mark.
    EXPECT_EQ(block[1981], 0x5A);
    EXPECT_EQ(block[2046], 0x5A);
    // Trailing blanks are padding and are dropped on reading, while the blank inside "North A"
    // stays.
    EXPECT_EQ(GetLineName(block.data()), c.readBack);
  }
  // A text written without the prefix reads back whole.
  SeriesHeader other{};
  PutText(other.data(), series_header::kLineText, series_header::kLineTextWidth, "Profile 7");
  EXPECT_EQ(GetLineName(other.data()), "Profile 7");
  EXPECT_EQ(GetText(other.data(), series_header::kLineText, series_header::kLineTextWidth),
            "Profile 7");
  // A width of zero yields an empty text even though the field still holds "Profile 7".
  EXPECT_EQ(GetText(other.data(), series_header::kLineText, 0), "");
}

} // namespace
} // namespace pyx
