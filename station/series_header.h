// SeriesHeader: the 2048-byte little-endian block that describes a recording to the host, with
// its default contents and the offset-addressed writers and readers that fill and read it.
//
// The block (offsets are bytes from 0; integers two's complement and floats IEEE 754, both
// little-endian; text is single-byte, left-aligned, blank-padded, unterminated; every byte no
// field sets is 0). "Filled" is what FillSeriesHeader writes; "-" keeps the default. An opaque
// field is one whose meaning the plug-in does not know: it writes the values shown and nothing
// else, as SQLite's tables say "unused" of bytes they only carry.
//
// clang-format off
//   offset width type     default             filled                          field
//   ------ ----- -------- ------------------- ------------------------------- ------------------
//        0     8 text     "<ATTXHD>"          "<ATTITM>"                      kHeaderTag
//        8     2 int16    0                   channel count N, 0 to 4         kNumChannels
//       10     2 int16    32                  -                               kOpaque10 (opaque)
//       12     4 int32    0                   -                               kOpaque12 (opaque)
//       16     8 float64  1.0                 15.0 (rate of band 1)           kFirstBandRate
//       24     4 int32    0                   start, s since 1970-01-01       kStartTime
//       28    30 bytes    all 0               -                               unused
//       58     2 int16    0                   36                              kOpaque58 (opaque)
//       60     2 int16    0                   1                               kOpaque60 (opaque)
//       62    16 text     "UNKNOWN"+9 blanks  16 blanks                       kOpaqueText62 (opaque)
//       78    10 bytes    all 0               -                               unused
//       88   864 16 channel slots of 54 bytes, below; slots 0..N-1 hold the channels
//      952     4 int32    0                   station number                  kStationNumber
//      956    20 bytes    all 0               -                               unused
//      976     4 int32    0                   1                               kOpaque976 (opaque)
//      980     4 float32  1.0                 100.0                           kOpaque980 (opaque)
//      984     2 int16    0                   5 (band count)                  kBandCount
//      986   996 bytes    all 0               -                               unused
//     1982    64 text     all 0               "Line:" + line name, padded     kLineText
//     2046     2 text     "$$"                -                               kEndMark
// clang-format on
//
// Channel slot k (0 to 15) starts at 88 + 54 * k; offsets below are within the slot and the
// defaults are those of every slot.
//
// clang-format off
//   offset width type     default             describing a channel            field
//   ------ ----- -------- ------------------- ------------------------------- ---------------
//        0     2 int16    0                   -1                              kInUse
//        2     2 int16    1                   1 electric, 2 magnetic          kSensorKind
//        4     2 int16    1                   1 x, 2 y, 3 z                   kAxis
//        6     4 float32  100.0               dipole length; magnetic 0.0     kLength
//       10     4 text     "1   " .. "16  "    -                               kSlotNumber
//       14    16 text     "UNKNOWN"+9 blanks  "EE"; magnetic: serial number   kSensorText
//       30     4 int32    0x80010001 (1/1)    gain ratio                      kGainRatio
//       34     4 bytes    all 0               -                               unused
//       38     4 float32  0.0                 azimuth                         kAzimuth
//       42     4 float32  0.0                 electric Res; magnetic 0.0      kRes
//       46     2 int16    0                   electric AC in 1/100; mag. 0    kAc
//       48     2 int16    0                   electric DC in 1/100; mag. 0    kDc
//       50     4 bytes    all 0               -                               unused
// clang-format on
//
// The gain ratio p / q keeps p in bits 0-15, q in bits 16-30 and always sets bit 31
// (PackGainRatio, GainNumerator, GainDenominator). The line text is "Line:" and the line name
// (PutLineText, GetLineName).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace pyx {

inline constexpr std::size_t kSeriesHeaderBytes = 2048;
using SeriesHeader = std::array<std::uint8_t, kSeriesHeaderBytes>;

namespace series_header {

// ---- the block ----
inline constexpr std::size_t kHeaderTag = 0; // text
inline constexpr int kHeaderTagWidth = 8;
inline constexpr std::size_t kNumChannels = 8; // int16, read back by the band stage
inline constexpr std::size_t kOpaque10 = 10;
inline constexpr std::size_t kOpaque12 = 12;
inline constexpr std::size_t kFirstBandRate = 16; // float64
inline constexpr std::size_t kStartTime = 24;     // int32, read back by the band stage
inline constexpr std::size_t kOpaque58 = 58;
inline constexpr std::size_t kOpaque60 = 60;
inline constexpr std::size_t kOpaqueText62 = 62;
inline constexpr int kOpaqueText62Width = 16;
inline constexpr std::size_t kChannelSlots = 88;
inline constexpr std::size_t kStationNumber = 952; // int32
inline constexpr std::size_t kOpaque976 = 976;
inline constexpr std::size_t kOpaque980 = 980;
inline constexpr std::size_t kBandCount = 984; // int16
inline constexpr std::size_t kLineText = 1982; // text
inline constexpr int kLineTextWidth = 64;
inline constexpr std::size_t kEndMark = 2046; // text
inline constexpr int kEndMarkWidth = 2;

// ---- a channel slot ----
inline constexpr int kSlotCount = 16;
inline constexpr std::size_t kSlotBytes = 54;
constexpr std::size_t SlotOffset(int k) {
  return kChannelSlots + kSlotBytes * static_cast<std::size_t>(k);
}

inline constexpr std::size_t kInUse = 0;       // int16
inline constexpr std::size_t kSensorKind = 2;  // int16
inline constexpr std::size_t kAxis = 4;        // int16
inline constexpr std::size_t kLength = 6;      // float32
inline constexpr std::size_t kSlotNumber = 10; // text
inline constexpr int kSlotNumberWidth = 4;
inline constexpr std::size_t kSensorText = 14; // text
inline constexpr int kSensorTextWidth = 16;
inline constexpr std::size_t kGainRatio = 30; // int32
inline constexpr std::size_t kAzimuth = 38;   // float32
inline constexpr std::size_t kRes = 42;       // float32
inline constexpr std::size_t kAc = 46;        // int16
inline constexpr std::size_t kDc = 48;        // int16

// ---- values ----
inline constexpr std::string_view kDefaultTag = "<ATTXHD>";
inline constexpr std::string_view kFilledTag = "<ATTITM>";
inline constexpr std::string_view kEndMarkText = "$$";
inline constexpr std::string_view kUnknownText = "UNKNOWN";
inline constexpr std::string_view kLinePrefix = "Line:";
inline constexpr std::uint32_t kGainRatioMark = 0x80000000u; // bit 31
inline constexpr std::uint32_t kGainNumeratorMask = 0xFFFFu; // bits 0-15
inline constexpr int kGainDenominatorShift = 16;
inline constexpr std::uint32_t kGainDenominatorMask = 0x7FFFu; // bits 16-30, shifted down
inline constexpr std::uint32_t kUnitGainRatio = 0x80010001u;   // 1/1
inline constexpr std::int16_t kDefaultOpaque10 = 32;
inline constexpr double kDefaultFirstBandRate = 1.0;
inline constexpr float kDefaultOpaque980 = 1.0f;
inline constexpr std::int16_t kDefaultSensorKind = 1;
inline constexpr std::int16_t kDefaultAxis = 1;
inline constexpr float kDefaultLength = 100.0f;

// ---- the layout pinned ----
static_assert(kHeaderTag + kHeaderTagWidth == kNumChannels);
static_assert(kNumChannels + 2 == kOpaque10 && kOpaque10 + 2 == kOpaque12);
static_assert(kOpaque12 + 4 == kFirstBandRate && kFirstBandRate + 8 == kStartTime);
static_assert(kStartTime + 4 + 30 == kOpaque58);
static_assert(kOpaque58 + 2 == kOpaque60 && kOpaque60 + 2 == kOpaqueText62);
static_assert(kOpaqueText62 + kOpaqueText62Width + 10 == kChannelSlots);
static_assert(kSlotBytes * kSlotCount == 864);
static_assert(SlotOffset(kSlotCount - 1) + kSlotBytes - 1 == 951, "slot 15 ends at 951");
static_assert(SlotOffset(kSlotCount) == kStationNumber);
static_assert(kStationNumber + 4 + 20 == kOpaque976);
static_assert(kOpaque976 + 4 == kOpaque980 && kOpaque980 + 4 == kBandCount);
static_assert(kBandCount + 2 + 996 == kLineText);
static_assert(kLineText + kLineTextWidth == kEndMark && kEndMark == 2046);
static_assert(kEndMark + kEndMarkWidth == kSeriesHeaderBytes);
static_assert(SlotOffset(9) + kSlotNumber == 584, "slot 9's number at 584 to 587");
static_assert(kInUse + 2 == kSensorKind && kSensorKind + 2 == kAxis && kAxis + 2 == kLength);
static_assert(kLength + 4 == kSlotNumber && kSlotNumber + kSlotNumberWidth == kSensorText);
static_assert(kSensorText + kSensorTextWidth == kGainRatio);
static_assert(kGainRatio + 4 + 4 == kAzimuth && kAzimuth + 4 == kRes && kRes + 4 == kAc);
static_assert(kAc + 2 == kDc && kDc + 2 + 4 == kSlotBytes);
static_assert(kDefaultTag.size() == kHeaderTagWidth && kFilledTag.size() == kHeaderTagWidth);

} // namespace series_header

// Sets every byte of the header to 0, then writes every default.
void InitSeriesHeader(SeriesHeader& header);
// Writes `text` into `width` bytes at `offset`, cut after `width` or padded with blanks; a width
// of 0 or less writes nothing.
void PutText(std::uint8_t* block, std::size_t offset, int width, std::string_view text);
void PutInt16(std::uint8_t* block, std::size_t offset, std::int32_t value); // low 16 bits
void PutInt32(std::uint8_t* block, std::size_t offset, std::int32_t value);
void PutFloat32(std::uint8_t* block, std::size_t offset, float value);
void PutFloat64(std::uint8_t* block, std::size_t offset, double value);
// The text of `width` bytes at `offset`, trailing blanks cut: what PutText wrote. A view into
// `block`.
std::string_view GetText(const std::uint8_t* block, std::size_t offset, int width);
std::int32_t GetInt16(const std::uint8_t* block, std::size_t offset); // sign-extended
std::int32_t GetInt32(const std::uint8_t* block, std::size_t offset);
float GetFloat32(const std::uint8_t* block, std::size_t offset);
double GetFloat64(const std::uint8_t* block, std::size_t offset);

// The gain ratio field of `numerator` / `denominator`: each term keeps the bits its place holds
// (16 for the numerator, 15 for the denominator).
constexpr std::uint32_t PackGainRatio(std::uint32_t numerator, std::uint32_t denominator) {
  return series_header::kGainRatioMark |
         (denominator & series_header::kGainDenominatorMask)
             << series_header::kGainDenominatorShift |
         (numerator & series_header::kGainNumeratorMask);
}
constexpr std::int32_t GainNumerator(std::uint32_t ratio) {
  return static_cast<std::int32_t>(ratio & series_header::kGainNumeratorMask);
}
constexpr std::int32_t GainDenominator(std::uint32_t ratio) {
  return static_cast<std::int32_t>((ratio >> series_header::kGainDenominatorShift) &
                                   series_header::kGainDenominatorMask);
}
static_assert(PackGainRatio(1, 1) == series_header::kUnitGainRatio);

// Writes the line text: "Line:" and `lineName`, cut after the field's width or padded with
// blanks.
void PutLineText(std::uint8_t* block, std::string_view lineName);
// The line name the line text holds: what follows "Line:", trailing blanks cut (the whole text,
// trailing blanks cut, where it does not start with "Line:"). A view into `block`.
std::string_view GetLineName(const std::uint8_t* block);

} // namespace pyx
