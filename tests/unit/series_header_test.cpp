// The series header block: its default image byte for byte, and the offset-addressed writers and
// readers with their exact little-endian images.
#include "station/series_header.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace pyx {
namespace {

using Bytes = std::vector<std::uint8_t>;

void Poke(Bytes& b, std::size_t at, std::initializer_list<std::uint8_t> bytes) {
  for (std::uint8_t v : bytes)
    b[at++] = v;
}

void PokeText(Bytes& b, std::size_t at, std::size_t width, const std::string& text) {
  for (std::size_t i = 0; i < width; ++i)
    b[at + i] = i < text.size() ? text[i] : ' ';
}

// The default block written out by hand from the layout table, with literal byte images.
Bytes ExpectedDefaultBlock() {
  Bytes b(2048, 0);
  PokeText(b, 0, 8, "<ATTXHD>");
  Poke(b, 10, {0x20, 0x00});                                     // int16 32
  Poke(b, 16, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x3F}); // float64 1.0
  PokeText(b, 62, 16, "UNKNOWN");
  for (int k = 0; k < 16; ++k) {
    const std::size_t s = 88 + 54 * static_cast<std::size_t>(k);
    Poke(b, s + 2, {0x01, 0x00});             // sensorKind 1
    Poke(b, s + 4, {0x01, 0x00});             // axis 1
    Poke(b, s + 6, {0x00, 0x00, 0xC8, 0x42}); // length 100.0f
    PokeText(b, s + 10, 4, std::to_string(k + 1));
    PokeText(b, s + 14, 16, "UNKNOWN");
    Poke(b, s + 30, {0x01, 0x00, 0x01, 0x80}); // gainRatio 1/1
  }
  Poke(b, 980, {0x00, 0x00, 0x80, 0x3F}); // float32 1.0
  PokeText(b, 2046, 2, "$$");
  return b;
}

// Index of the first differing byte, or -1.
long FirstDifference(const Bytes& a, const std::uint8_t* b) {
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) return static_cast<long>(i);
  }
  return -1;
}

TEST(SeriesHeader, DefaultBlockMatchesTheLayoutByteForByte) {
  const Bytes expected = ExpectedDefaultBlock();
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

void PrintTo(const PutTextCase& c, std::ostream* os) {
  *os << c.name;
}

class SeriesHeaderPutText : public testing::TestWithParam<PutTextCase> {};

TEST_P(SeriesHeaderPutText, WritesExactlyTheFieldCutOrPadded) {
  const PutTextCase& c = GetParam();
  Bytes block(128, 0x5A);
  const std::size_t at = 10;
  PutText(block.data(), at, c.width, c.text);
  const std::size_t w = c.width > 0 ? static_cast<std::size_t>(c.width) : 0;
  EXPECT_EQ(std::string(block.begin() + at, block.begin() + at + w), c.expectedField);
  for (std::size_t i = 0; i < block.size(); ++i) {
    if (i >= at && i < at + w) continue;
    ASSERT_EQ(block[i], 0x5A) << "byte " << i << " outside the field was written";
  }
}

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
  const std::uint8_t bytes[] = {0x00, 0xFF, 0xFF, 0x01, 0x00, 0x01, 0x80, 0x00, 0x80, 0xFF, 0x7F};
  EXPECT_EQ(GetInt16(bytes, 1), -1);
  EXPECT_EQ(GetInt32(bytes, 3), -2147418111); // 0x80010001
  EXPECT_EQ(GetInt16(bytes, 7), -32768);
  EXPECT_EQ(GetInt16(bytes, 9), 32767);
}

TEST(SeriesHeader, WritersAndReadersRoundTrip) {
  SeriesHeader block{};
  for (std::int32_t v : {0, 1, -1, 32767, -32768, 4}) {
    PutInt16(block.data(), series_header::kNumChannels, v);
    EXPECT_EQ(GetInt16(block.data(), series_header::kNumChannels), v);
  }
  for (std::int32_t v : {0, 1557657000, -2147483647 - 1, 2147483647}) {
    PutInt32(block.data(), series_header::kStartTime, v);
    EXPECT_EQ(GetInt32(block.data(), series_header::kStartTime), v);
  }
}

} // namespace
} // namespace pyx
