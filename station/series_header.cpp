// The series header's defaults and its offset-addressed field writers and readers; the layout
// table is in series_header.h.
#include "station/series_header.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "bytes/little_endian.h"
#include "text/fixed_text.h"

namespace pyx {

namespace sh = series_header;

namespace {

// One channel slot as InitSeriesHeader leaves it: zeros, then the defaults.
void InitChannelSlot(std::uint8_t* block, int k) {
  // The field writers add their offset to whatever pointer they are given, so passing the slot's
  // start lets the slot-relative offsets be used as they are.
  std::uint8_t* slot = block + sh::SlotOffset(k);
  std::memset(slot, 0, sh::kSlotBytes);
  // Bit 31 is set in 0x80010001, so the value is negative as an int32; PutInt32 casts it back to
  // unsigned and the bit pattern is kept.
  PutInt32(slot, sh::kGainRatio, static_cast<std::int32_t>(sh::kUnitGainRatio));
  PutInt16(slot, sh::kInUse, 0);
  PutInt16(slot, sh::kSensorKind, sh::kDefaultSensorKind);
  PutInt16(slot, sh::kAxis, sh::kDefaultAxis);
  PutFloat32(slot, sh::kLength, sh::kDefaultLength);
  PutText(slot, sh::kSensorText, sh::kSensorTextWidth, sh::kUnknownText);
  // Slots count from 0 but their numbers from 1: k = 9 writes "10" and two blanks at 88 + 54 * 9 +
  // 10 = 584.
  PutText(slot, sh::kSlotNumber, sh::kSlotNumberWidth, std::to_string(k + 1));
}

} // namespace

void InitSeriesHeader(SeriesHeader& header) {
  // Must come first: it clears what an earlier use left in the gaps and in fields given no default
  // below, such as the line text.
  header.fill(0);
  std::uint8_t* block = header.data();
  PutText(block, sh::kHeaderTag, sh::kHeaderTagWidth, sh::kDefaultTag);
  PutText(block, sh::kEndMark, sh::kEndMarkWidth, sh::kEndMarkText);
  PutInt16(block, sh::kOpaque10, sh::kDefaultOpaque10);
  PutFloat64(block, sh::kFirstBandRate, sh::kDefaultFirstBandRate);
  PutInt32(block, sh::kOpaque12, 0);
  PutInt16(block, sh::kOpaque58, 0);
  PutInt16(block, sh::kOpaque60, 0);
  PutText(block, sh::kOpaqueText62, sh::kOpaqueText62Width, sh::kUnknownText);
  PutFloat32(block, sh::kOpaque980, sh::kDefaultOpaque980);
  // All 16 slots get defaults, whatever the channel count, so slots without a channel still carry
  // their number.
  for (int k = 0; k < sh::kSlotCount; ++k)
    InitChannelSlot(block, k);
}

// Nothing checks the block's bounds: the caller must keep `offset` + `width` inside it. "UNKNOWN"
// in 16 bytes becomes 7 letters and 9 blanks; text that fills the width has no terminator.
void PutText(std::uint8_t* block, std::size_t offset, int width, std::string_view text) {
  if (width <= 0) return;
  const std::size_t w = static_cast<std::size_t>(width);
  const std::size_t n = std::min(text.size(), w);
  if (n > 0) std::memcpy(block + offset, text.data(), n); // an empty view may hold no pointer
  std::memset(block + offset + n, static_cast<unsigned char>(kBlank), w - n);
}

// Out-of-range values wrap instead of being clamped: 40000 reads back through GetInt16 as -25536.
void PutInt16(std::uint8_t* block, std::size_t offset, std::int32_t value) {
  PutLE16(block + offset, static_cast<std::uint16_t>(static_cast<std::uint32_t>(value)));
}

void PutInt32(std::uint8_t* block, std::size_t offset, std::int32_t value) {
  PutLE32(block + offset, static_cast<std::uint32_t>(value));
}

void PutFloat32(std::uint8_t* block, std::size_t offset, float value) {
  PutLEFloat32(block + offset, value);
}

void PutFloat64(std::uint8_t* block, std::size_t offset, double value) {
  PutLEFloat64(block + offset, value);
}

std::string_view GetText(const std::uint8_t* block, std::size_t offset, int width) {
  if (width <= 0) return {};
  return Trim(std::string_view(reinterpret_cast<const char*>(block + offset),
                               static_cast<std::size_t>(width)));
}

std::int32_t GetInt16(const std::uint8_t* block, std::size_t offset) {
  // The cast to int16 comes before the widening, so 0xFFFF reads as -1 and not 65535.
  return static_cast<std::int16_t>(GetLE16(block + offset));
}

std::int32_t GetInt32(const std::uint8_t* block, std::size_t offset) {
  return static_cast<std::int32_t>(GetLE32(block + offset));
}

float GetFloat32(const std::uint8_t* block, std::size_t offset) {
  return GetLEFloat32(block + offset);
}

double GetFloat64(const std::uint8_t* block, std::size_t offset) {
  return GetLEFloat64(block + offset);
}

void PutLineText(std::uint8_t* block, std::string_view lineName) {
  constexpr int kPrefixWidth = static_cast<int>(sh::kLinePrefix.size());
  PutText(block, sh::kLineText, kPrefixWidth, sh::kLinePrefix);
  // The name starts at 1982 + 5 = 1987 and has 64 - 5 = 59 bytes, so a longer one is cut before
  // the end mark at 2046.
  PutText(block, sh::kLineText + sh::kLinePrefix.size(), sh::kLineTextWidth - kPrefixWidth,
          lineName);
}

std::string_view GetLineName(const std::uint8_t* block) {
  const std::string_view text = GetText(block, sh::kLineText, sh::kLineTextWidth);
  // An empty name leaves just "Line:" after trimming, and substr(5) of those 5 characters is a
  // valid empty view.
  return text.starts_with(sh::kLinePrefix) ? text.substr(sh::kLinePrefix.size()) : text;
}

} // namespace pyx
