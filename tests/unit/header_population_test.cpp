// Filling the series header from a station row, and its three conversions: start-time text to
// seconds, gain to gain ratio, value to hundredths.
#include "station/header_population.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "station/series_header.h"
#include "text/fixed_text.h"

namespace pyx {
namespace {

namespace sh = series_header;

// ---- start time ----

std::string Padded32(const std::string& text) {
  return text + std::string(32 - text.size(), ' ');
}

struct StartTimeCase {
  std::string text;
  std::optional<std::int32_t> seconds;
};

TEST(HeaderPopulation, StartTimeSecondsTable) {
  const std::int32_t may12 = 1557619200; // 2019-05-12 00:00:00
  const std::vector<StartTimeCase> cases = {
      {"1970-01-01 00:00:00", 0},
      {"2019-05-12 10:30:00", 1557657000},
      {"2019/05/12T10:30:00", 1557657000}, // separator positions are skipped whatever they hold
      {"2019x05y12z10a30b00", 1557657000},
      {"2019-05-12 10:30:00.123456 UTC", 1557657000}, // positions 20 on are not looked at
      {"2000-02-29 23:59:59", 951868799},
      {"1901-12-13 20:45:52", std::numeric_limits<std::int32_t>::min()},
      {"2038-01-19 03:14:07", std::numeric_limits<std::int32_t>::max()},
      {"2038-01-19 03:14:08", std::numeric_limits<std::int32_t>::min()}, // wraps
      {"2019-05-12", may12},                                             // time read from blanks
      {"", -2040441856},                                                 // year, month and day 0
      {"2019-05-12  5:30:00", may12 + 5 * 3600 + 30 * 60},
      {"2019-05-12 1 :30:00", may12 + 1 * 3600 + 30 * 60}, // blanks are ignored, not zeros
      {"2019-+5-12 10:30:00", 1557657000},
      {"2019-05-12 -1:00:00", may12 - 3600},
      {"2019--5-12 00:00:00", 1531353600},  // month -5 counts back into 2018: 2018-07-12
      {"2019-00-01 00:00:00", 1543622400},  // month 0 is December before: 2018-12-01
      {"2019-13-01 00:00:00", 1577836800},  // month 13 is January after: 2020-01-01
      {"2019-05-32 00:00:00", 1559347200},  // no correction: 2019-06-01
      {"2019-5-12 10:30:00", std::nullopt}, // month field "5-"
      {"2019-05-12 10:30:0x", std::nullopt},
      {"abcd-05-12 10:30:00", std::nullopt},
      {"2019-05-1210:30:00", std::nullopt},   // hour field "0:"
      {"2019-05-12 \t0:30:00", std::nullopt}, // a tab is no blank
      {"2019-05-12 10:+ :00", std::nullopt},  // a sign without a digit
      {"2019-05-12 1-:00:00", std::nullopt},  // a sign after a digit
      {"+-19-05-12 10:30:00", std::nullopt},  // two signs
  };
  for (const StartTimeCase& c : cases) {
    SCOPED_TRACE("\"" + c.text + "\"");
    EXPECT_EQ(StartTimeSeconds(Padded32(c.text)), c.seconds);
  }
  // A text shorter than its columns reads the missing positions as blanks.
  EXPECT_EQ(StartTimeSeconds("2019-05-12"), may12);
  EXPECT_EQ(StartTimeSeconds(""), -2040441856);
}

// Days from 1970-01-01 to a proleptic Gregorian date, by era arithmetic (an independent check of
// the Julian-day formula).
std::int64_t DaysFromCivil(int y, int m, int d) {
  y -= m <= 2 ? 1 : 0;
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int yoe = y - era * 400;
  const int doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return static_cast<std::int64_t>(era) * 146097 + doe - 719468;
}

TEST(HeaderPopulation, StartTimeSecondsAgreesWithTheCalendarOverTheWholeRange) {
  const int monthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int checked = 0;
  for (int y = 1902; y <= 2037; ++y) {
    for (int m = 1; m <= 12; ++m) {
      const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
      const int days = monthDays[m - 1] + (m == 2 && leap ? 1 : 0);
      for (int d = 1; d <= days; ++d) {
        const int h = (y + d) % 24, mi = (m * 7 + d) % 60, s = (d * 13) % 60;
        char text[40];
        std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", y, m, d, h, mi, s);
        const std::int64_t expected = DaysFromCivil(y, m, d) * 86400 + h * 3600 + mi * 60 + s;
        ASSERT_EQ(StartTimeSeconds(Padded32(text)), std::optional<std::int32_t>(expected)) << text;
        ++checked;
      }
    }
  }
  EXPECT_GT(checked, 49000);
}

// The full count: its low 32 bits are the header's second for every text of the table, and over
// the years 1 to 9999 (past 2038 and before 1901) it is the calendar's.
TEST(HeaderPopulation, StartTimeSeconds64IsTheCountInFull) {
  for (const char* text :
       {"2019-05-12 10:30:00", "2038-01-19 03:14:08", "2040-02-29 23:59:58", "", "2019--5-12",
        "2019-13-01 00:00:00", "2019-05-12 -1:00:00", "9999-12-31 23:59:59", "0001-01-01",
        "-999-01-01 00:00:00", "2019-5-12 10:30:00", "2019-05-12 10:+ :00"}) {
    SCOPED_TRACE(text);
    const std::optional<std::int32_t> low = StartTimeSeconds(Padded32(text));
    const std::optional<std::int64_t> full = StartTimeSeconds64(Padded32(text));
    ASSERT_EQ(full.has_value(), low.has_value());
    if (low) {
      EXPECT_EQ(static_cast<std::int32_t>(static_cast<std::uint32_t>(*full)), *low);
    }
  }
  EXPECT_EQ(StartTimeSeconds64("2040-02-29 23:59:58"), 2214172798);
  for (int y = 1; y <= 9999; y += 7) {
    for (int m = 1; m <= 12; ++m) {
      const int d = 1 + (y + m) % 28, h = (y + d) % 24, mi = (m * 7 + d) % 60, s = (d * 13) % 60;
      char text[40];
      std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", y, m, d, h, mi, s);
      const std::int64_t expected = DaysFromCivil(y, m, d) * 86400 + h * 3600 + mi * 60 + s;
      ASSERT_EQ(StartTimeSeconds64(text), std::optional<std::int64_t>(expected)) << text;
    }
  }
}

// ---- gain ratio ----

TEST(HeaderPopulation, GainRatioTable) {
  const std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  const std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  const std::vector<std::pair<std::int32_t, std::uint32_t>> cases = {
      {1, 0x80010001u},
      {0, 0x80010001u},
      {-1, 0x80010001u},
      {10, 0x8001000Au},
      {4, 0x80010004u},
      {32766, 0x80017FFEu},
      {-2, 0x80020001u},
      {-3, 0x80030001u},
      {-4, 0x80040001u},
      {-1000, 0x83E80001u},
      {-32766, 0xFFFE0001u},
      // Beyond the field's range the largest ratio it holds stands in.
      {32767, 0x80017FFEu},
      {40000, 0x80017FFEu},
      {kMax, 0x80017FFEu},
      {-32767, 0xFFFE0001u},
      {-40000, 0xFFFE0001u},
      {kMin, 0xFFFE0001u},
  };
  for (const auto& [gain, ratio] : cases) {
    EXPECT_EQ(GainRatio(gain), ratio) << "gain " << gain;
  }
}

TEST(HeaderPopulation, GainRatioIsExactOverTheWholeRange) {
  // Every gain n from 1 to 32766 is the ratio n/1 and every -n the ratio 1/n.
  for (std::int32_t n = 1; n <= 32766; ++n) {
    const auto u = static_cast<std::uint32_t>(n);
    ASSERT_EQ(GainRatio(n), 0x80010000u + u) << n;
    ASSERT_EQ(GainRatio(-n), 0x80000001u + (u << 16)) << -n;
  }
}

// ---- hundredths ----

TEST(HeaderPopulation, HundredthsTable) {
  const std::vector<std::pair<double, std::int16_t>> cases = {
      {0.125, 13},
      {-0.125, -13},
      {1.234, 123},
      {-1.235, -124},
      {327.67, 32767},
      {327.68, -32768},
      {-327.69, 32767},
      {655.36, 0},
      {0.0, 0},
      {-0.0, 0},
      {0.12, 12},
      {-0.05, -5},
      {21474836.47, -1}, // 2147483647, low 16 bits
      // Outside the 32-bit range, and NaN, the truncation's low 16 bits are 0.
      {1e10, 0},
      {-1e10, 0},
      {std::numeric_limits<double>::quiet_NaN(), 0},
  };
  for (const auto& [x, expected] : cases) {
    EXPECT_EQ(Hundredths(x), expected) << x;
  }
}

// ---- FillSeriesHeader ----

using Bytes = std::vector<std::uint8_t>;

// Little-endian images written in the test's own terms.
void PokeLE(Bytes& b, std::size_t at, std::uint64_t v, int width) {
  for (int i = 0; i < width; ++i)
    b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void Poke16(Bytes& b, std::size_t at, int v) {
  PokeLE(b, at, static_cast<std::uint16_t>(v), 2);
}
void Poke32(Bytes& b, std::size_t at, std::int64_t v) {
  PokeLE(b, at, static_cast<std::uint32_t>(v), 4);
}
void PokeF32(Bytes& b, std::size_t at, float v) {
  PokeLE(b, at, std::bit_cast<std::uint32_t>(v), 4);
}
void PokeF64(Bytes& b, std::size_t at, double v) {
  PokeLE(b, at, std::bit_cast<std::uint64_t>(v), 8);
}
void PokeText(Bytes& b, std::size_t at, std::size_t width, const std::string& text) {
  for (std::size_t i = 0; i < width; ++i)
    b[at + i] = i < text.size() ? text[i] : ' ';
}

Bytes DefaultBlock() {
  SeriesHeader b;
  InitSeriesHeader(b);
  return Bytes(b.begin(), b.end());
}

Bytes Filled(const StationRecord& station, std::uint8_t previous = 0xAA) {
  SeriesHeader b;
  b.fill(previous);
  FillSeriesHeader(station, b);
  return Bytes(b.begin(), b.end());
}

// The header constants of every filled block, written over the defaults.
Bytes FilledConstants(int numChannels, std::int32_t station, const std::string& lineText,
                      std::int32_t startTime) {
  Bytes b = DefaultBlock();
  PokeText(b, 0, 8, "<ATTITM>");
  Poke16(b, 8, numChannels);
  PokeF64(b, 16, 15.0);
  Poke32(b, 24, startTime);
  Poke16(b, 58, 36);
  Poke16(b, 60, 1);
  PokeText(b, 62, 16, "");
  Poke32(b, 952, station);
  Poke32(b, 976, 1);
  PokeF32(b, 980, 100.0f);
  Poke16(b, 984, 5);
  PokeText(b, 1982, 64, lineText);
  return b;
}

struct Channel {
  int kind, axis;
  float length;
  std::string sensorText;
  std::uint32_t gainRatio;
  float azimuth, res;
  int ac, dc;
};

void PokeChannel(Bytes& b, int k, const Channel& c) {
  const std::size_t s = 88 + 54 * static_cast<std::size_t>(k);
  Poke16(b, s + 0, -1);
  Poke16(b, s + 2, c.kind);
  Poke16(b, s + 4, c.axis);
  PokeF32(b, s + 6, c.length);
  PokeText(b, s + 14, 16, c.sensorText);
  Poke32(b, s + 30, c.gainRatio);
  PokeF32(b, s + 38, c.azimuth);
  PokeF32(b, s + 42, c.res);
  Poke16(b, s + 46, c.ac);
  Poke16(b, s + 48, c.dc);
}

long FirstDifference(const Bytes& a, const Bytes& b) {
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) return static_cast<long>(i);
  }
  return -1;
}

StationRecord Example() {
  StationRecord r;
  Assign(r.lineName, "  L12");
  r.station = 1234;
  r.exAzimuth = 10.0;
  r.exLength = 50.0;
  r.exAC = 0.12;
  r.exDC = -0.05;
  r.exRes = 1.5;
  r.eyLength = 60.5;
  r.eyAC = -1.235;
  r.eyDC = 327.68;
  r.eyRes = 2.25;
  r.hxSensorSN = 1234;
  r.hySensorSN = -56;
  r.hzSensorSN = 999;
  r.eGain = 4;
  r.hGain = -1000;
  Assign(r.startGPSTime, "2019-05-12 10:30:00");
  return r;
}

// The slot of each type code for Example(), and of a code outside 1 to 5: in use, every other
// field at its default.
const Channel kEx = {1, 1, 50.0f, "EE", 0x80010004u, 10.0f, 1.5f, 12, -5};
const Channel kEy = {1, 2, 60.5f, "EE", 0x80010004u, 100.0f, 2.25f, -124, -32768};
const Channel kHx = {2, 1, 0.0f, "1234", 0x83E80001u, 10.0f, 0.0f, 0, 0};
const Channel kHy = {2, 2, 0.0f, "-56", 0x83E80001u, 100.0f, 0.0f, 0, 0};
const Channel kHz = {2, 3, 0.0f, "999", 0x83E80001u, 10.0f, 0.0f, 0, 0}; // exAzimuth itself
const Channel kOutside = {1, 1, 100.0f, "UNKNOWN", 0x80010001u, 0.0f, 0.0f, 0, 0};

Channel WithSensorText(Channel c, std::string text) {
  c.sensorText = std::move(text);
  return c;
}
Channel WithAzimuth(Channel c, float azimuth) {
  c.azimuth = azimuth;
  return c;
}
Channel WithGainRatio(Channel c, std::uint32_t ratio) {
  c.gainRatio = ratio;
  return c;
}

// Example() with its four type fields and one change, and the whole block it must give: the
// filled constants, then slots 0 to N-1 as listed (N the number of slots listed), every other
// slot at its default.
struct FilledCase {
  const char* name;
  std::array<std::int32_t, 4> types;
  void (*change)(StationRecord&);
  std::vector<Channel> slots;
  std::string lineText = "Line:L12";
  std::int32_t startTime = 1557657000;
};

TEST(HeaderPopulation, FilledBlockMatchesTheLayoutByteForByte) {
  const std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  const auto none = [](StationRecord&) {};
  const std::vector<FilledCase> cases = {
      {"worked example", {1, 2, 3, 4}, none, {kEx, kEy, kHx, kHy}},
      {"four channels out of order", {3, 1, 4, 2}, none, {kHx, kEx, kHy, kEy}},
      {"type 1 alone", {1, 0, 0, 0}, none, {kEx}},
      {"type 2 alone", {2, 0, 0, 0}, none, {kEy}},
      {"type 3 alone", {3, 0, 0, 0}, none, {kHx}},
      {"type 4 alone", {4, 0, 0, 0}, none, {kHy}},
      {"type 5 alone", {5, 0, 0, 0}, none, {kHz}},
      {"types 3, 4, 5, 1", {3, 4, 5, 1}, none, {kHx, kHy, kHz, kEx}},
      {"types 1, 2", {1, 2, 0, 0}, none, {kEx, kEy}},
      // N counts the codes of 1 or more wherever they stand; the slots come from the first N
      // fields in order.
      {"no channel", {0, 0, 0, 0}, none, {}},
      {"only codes below 1", {-1, -5, 0, kMin}, none, {}},
      {"a 0 before the channels", {0, 1, 2, 0}, none, {kOutside, kEx}},
      {"a code above 5 first", {7, 1, 1, 1}, none, {kOutside, kEx, kEx, kEx}},
      {"negative first, z, 0, 9", {-3, 5, 0, 9}, none, {kOutside, kHz}},
      {"two codes outside first", {kMin, 6, 1, 2}, none, {kOutside, kOutside, kEx}},
      // Serial numbers in decimal, padded to 16.
      {"serial 0",
       {3, 0, 0, 0},
       [](StationRecord& r) { r.hxSensorSN = 0; },
       {WithSensorText(kHx, "0")}},
      {"serial -7",
       {3, 0, 0, 0},
       [](StationRecord& r) { r.hxSensorSN = -7; },
       {WithSensorText(kHx, "-7")}},
      {"serial INT32_MIN",
       {3, 0, 0, 0},
       [](StationRecord& r) { r.hxSensorSN = kMin; },
       {WithSensorText(kHx, "-2147483648")}},
      // exAzimuth -0.0 plus 0.0 is +0.0.
      {"azimuth -0.0",
       {1, 2, 5, 0},
       [](StationRecord& r) { r.exAzimuth = -0.0; },
       {WithAzimuth(kEx, 0.0f), WithAzimuth(kEy, 90.0f), WithAzimuth(kHz, 0.0f)}},
      // Beyond the field's range the largest ratio it holds stands in.
      {"gains beyond the field",
       {1, 3, 0, 0},
       [](StationRecord& r) {
         r.eGain = 40000;
         r.hGain = -32767;
       },
       {WithGainRatio(kEx, 0x80017FFEu), WithGainRatio(kHx, 0xFFFE0001u)}},
      // "Line:" and the name with its leading blanks moved to its end.
      {"blank line name",
       {1, 0, 0, 0},
       [](StationRecord& r) { Blank(r.lineName); },
       {kEx},
       "Line:"},
      {"line name with inner blank",
       {1, 0, 0, 0},
       [](StationRecord& r) { Assign(r.lineName, " A B"); },
       {kEx},
       "Line:A B"},
      {"line name of 24 characters",
       {1, 0, 0, 0},
       [](StationRecord& r) { Assign(r.lineName, "ABCDEFGHIJKLMNOPQRSTUVWX"); },
       {kEx},
       "Line:ABCDEFGHIJKLMNOPQRSTUVWX"},
      // An unreadable start time leaves the default 0; blanks read as year, month and day 0.
      {"unreadable start time",
       {1, 0, 0, 0},
       [](StationRecord& r) { Assign(r.startGPSTime, "2019-5-12 10:30:00"); },
       {kEx},
       "Line:L12",
       0},
      {"blank start time",
       {1, 0, 0, 0},
       [](StationRecord& r) { Blank(r.startGPSTime); },
       {kEx},
       "Line:L12",
       -2040441856},
  };
  for (const FilledCase& c : cases) {
    SCOPED_TRACE(c.name);
    StationRecord r = Example();
    std::copy(c.types.begin(), c.types.end(), r.channelType);
    c.change(r);
    const int n = static_cast<int>(c.slots.size());
    Bytes expected = FilledConstants(n, 1234, c.lineText, c.startTime);
    for (int k = 0; k < n; ++k)
      PokeChannel(expected, k, c.slots[static_cast<std::size_t>(k)]);

    const Bytes actual = Filled(r);
    EXPECT_EQ(FirstDifference(expected, actual), -1);
    // What the band stage reads back.
    EXPECT_EQ(GetInt16(actual.data(), sh::kNumChannels), n);
    EXPECT_EQ(GetInt32(actual.data(), sh::kStartTime), c.startTime);
    // Nothing of what the block held before survives.
    EXPECT_EQ(Filled(r, 0x00), actual);
  }
}

} // namespace
} // namespace pyx
