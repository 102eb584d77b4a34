// How host events are written: the pieces (escaped texts, digests, float and hex forms) and each
// event line, against lines written out by hand from docs/host-events.md. The host prints what it
// receives and the generator what it predicts with these functions.
#include "host/event_format.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace pyx::host {
namespace {

TEST(EventFormat, EscapesEveryByteOutsidePrintableAsciiAndTheQuoteAndBackslash) {
  EXPECT_EQ(Escaped("Line:L12 x~"), "Line:L12 x~");
  EXPECT_EQ(Escaped("a\"b\\c"), "a\\x22b\\x5cc");
  EXPECT_EQ(Escaped(std::string("\x01\x7f\xc3\xa9\t", 5)), "\\x01\\x7f\\xc3\\xa9\\x09");
  // The ends of the printable range, and a NUL inside the text.
  EXPECT_EQ(Escaped(std::string("\x1f \x7e\x00z", 5)), "\\x1f ~\\x00z");
  EXPECT_EQ(Escaped(""), "");
}

TEST(EventFormat, Fnv1aDigestIsTheSameInOnePieceAndValueByValue) {
  EXPECT_EQ(Fnv1a64{}.Hex(), "cbf29ce484222325");
  Fnv1a64 a;
  a.Add("a", 1);
  EXPECT_EQ(a.Hex(), "af63dc4c8601ec8c"); // the published FNV-1a 64 value of "a"

  // The host digests a block at once, the generator value by value in little-endian order.
  const std::vector<float> block = {0.0f,        -0.0f,  1.5f,
                                    -2.3841858f, 1e-45f, std::numeric_limits<float>::infinity()};
  Fnv1a64 whole;
  whole.Add(block.data(), block.size() * sizeof(float));
  Fnv1a64 byValue;
  for (const float v : block)
    byValue.AddFloat(v);
  EXPECT_EQ(byValue.digest(), whole.digest());
  EXPECT_EQ(whole.Hex().size(), 16u);
}

TEST(EventFormat, FloatsInTheirShortestRoundTripForm) {
  struct Case {
    float value;
    const char* text;
  };
  const Case cases[] = {
      {0.1f, "0.1"},
      {-0.0f, "-0"},
      {1e-45f, "1e-45"},                    // the smallest subnormal
      {625.0f / 524288.0f, "0.0011920929"}, // one step of the sample conversion
      {10000.0f, "10000"},
      {3.4028235e38f, "3.4028235e+38"},
      {1.0f / 3.0f, "0.33333334"},
      {123456792.0f, "123456792"},
      {1e-7f, "1e-07"},
  };
  for (const Case& c : cases) {
    const std::string text = Shortest(c.value);
    EXPECT_EQ(text, c.text);
    float back = 1.0f;
    std::from_chars(text.data(), text.data() + text.size(), back);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(back), std::bit_cast<std::uint32_t>(c.value)) << text;
  }
}

TEST(EventFormat, FixedHexAndRates) {
  EXPECT_EQ(Fixed(-1.25, 4), "-1.2500");
  EXPECT_EQ(Fixed(192000.0, 0), "192000");
  EXPECT_EQ(Fixed(std::numeric_limits<double>::max(), 4).size(), 309u + 5u); // never cut short
  const std::uint8_t bytes[] = {0x00, 0x0f, 0xa0, 0xff};
  EXPECT_EQ(HexBytes(bytes), "000fa0ff");
  EXPECT_EQ(HeaderHexLine(bytes), "  header 000fa0ff");
  const double rates[] = {15.0, 150.0, 2400.0, 24000.0, 192000.0};
  EXPECT_EQ(RatesText(rates), "15/150/2400/24000/192000");
  EXPECT_EQ(RatesText({}), "");
}

TEST(EventFormat, EventLines) {
  const double rates[] = {15.0, 150.0, 2400.0, 24000.0, 192000.0};
  EXPECT_EQ(RegisterSeriesLine(
                {4, 1557657000, 1203, "Line:L12 \"N\"", 5, rates, "15  150 240024K 192K", -1}),
            "RegisterSeries channels=4 start=1557657000 station=1203 line=\"Line:L12 \\x22N\\x22\" "
            "bands=5 rates=15/150/2400/24000/192000 labels=\"15  150 240024K 192K\" -> -1");
  EXPECT_EQ(
      RegisterSeriesLine({0, -1, 0, "", 0, {}, "", 0}),
      "RegisterSeries channels=0 start=-1 station=0 line=\"\" bands=0 rates= labels=\"\" -> 0");
  EXPECT_EQ(MarkSegmentLine(2, -2147483648, 0, 1),
            "MarkSegment band=2 time=-2147483648 zero=0 flag=1");
  Fnv1a64 none;
  EXPECT_EQ(PutSamplesLine(4, 0, none),
            "PutSamples channels=4 scans=0 data=fnv1a:cbf29ce484222325");
  EXPECT_EQ(PutSamplesLine(2, 3), "PutSamples channels=2 scans=3");
  const float values[] = {0.0011920929f, -0.0f, 10000.0f};
  EXPECT_EQ(ValuesLine(values), "  values 0.0011920929 -0 10000");
  EXPECT_EQ(ValuesLine({}), "  values");
  EXPECT_EQ(CallbackLine(3, "series \\1", 4294967295u, 1),
            "Callback index=3 name=\"series \\x5c1\" userData=4294967295 -> 1");
  EXPECT_EQ(kBeginFileLine, "BeginFile");
  EXPECT_EQ(kEndFileLine, "EndFile");
}

} // namespace
} // namespace pyx::host
