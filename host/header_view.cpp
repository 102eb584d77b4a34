/*
 * Decodes fields straight from the header bytes and formats them as report lines. The view borrows
 * the block, which must stay alive and hold 2048 bytes. Describe builds on the small readers,
 * which assemble values byte by byte and so depend on neither alignment nor the machine's byte
 * order.
 */
#include "host/header_view.h"

#include <charconv>
#include <cstdio>
#include <cstring>

#include "host/civil_time.h"

namespace pyx::host {

std::int16_t HeaderView::I16(std::size_t o) const {
  // The narrowing cast restores the sign: bytes FF FF form 65535 and become -1.
  return static_cast<std::int16_t>(b_[o] | (b_[o + 1] << 8));
}

std::int32_t HeaderView::I32(std::size_t o) const {
  // Each byte is widened to unsigned first, so that a top byte of 80 or more can be shifted into
  // bit 31 without signed overflow.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(b_[o]) |
                                   (static_cast<std::uint32_t>(b_[o + 1]) << 8) |
                                   (static_cast<std::uint32_t>(b_[o + 2]) << 16) |
                                   (static_cast<std::uint32_t>(b_[o + 3]) << 24));
}

float HeaderView::F32(std::size_t o) const {
  const std::uint32_t u = static_cast<std::uint32_t>(I32(o));
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}

std::string HeaderView::Text(std::size_t o, std::size_t n) const {
  // Takes exactly n bytes; a NUL inside is kept and also stops the blank trimming done by the
  // callers.
  return std::string(reinterpret_cast<const char*>(b_ + o), n);
}

std::string HeaderView::LineText() const {
  std::string t = Text(1982, 64);
  while (!t.empty() && t.back() == ' ')
    t.pop_back();
  return t;
}

std::string CivilTimeText(std::int64_t seconds) {
  const CivilTime c = ToCivil(seconds);
  char buf[96];
  std::snprintf(buf, sizeof buf, "%04lld-%02d-%02d %02d:%02d:%02d", static_cast<long long>(c.year),
                c.month, c.day, c.hour, c.minute, c.second);
  return buf;
}

namespace {
std::string Num(float v) {
  char buf[32];
  // Without a format argument to_chars writes the shortest text that reads back as the same float,
  // which fits easily in 32 bytes.
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}
std::string Trimmed(std::string t) {
  while (!t.empty() && t.back() == ' ')
    t.pop_back();
  return t;
}
} // namespace

std::vector<std::string> HeaderView::Describe() const {
  std::vector<std::string> out;
  out.push_back("Series header " + Tag() + ": station " + std::to_string(StationNumber()) + ", \"" +
                LineText() + "\", start " + std::to_string(StartTime()) + " (" +
                CivilTimeText(StartTime()) + "), " + std::to_string(NumChannels()) + " channels");
  static const char* const kAxis[4] = {"?", "x", "y", "z"};
  for (int k = 0; k < 16; ++k) {
    // Sixteen entries of 54 bytes: entry 1 starts at 142, and entry 15 at 898 ends at 952, where
    // the station number begins. An entry whose first field is 0 is skipped, whatever NumChannels
    // says.
    const std::size_t s = 88 + 54 * static_cast<std::size_t>(k);
    if (I16(s) == 0) continue;
    const int kind = I16(s + 2);
    const int axis = I16(s + 4);
    const std::uint32_t gain = static_cast<std::uint32_t>(I32(s + 30));
    const std::string name = std::string(kind == 1   ? "E"
                                         : kind == 2 ? "H"
                                                     : "?") +
                             (axis >= 1 && axis <= 3 ? kAxis[axis] : "?");
    out.push_back("  channel " + Trimmed(Text(s + 10, 4)) + " " + name + ": sensor \"" +
                  Trimmed(Text(s + 14, 16)) + "\", gain " + std::to_string(gain & 0xFFFF) + "/" +
                  std::to_string((gain >> 16) & 0x7FFF) + ", azimuth " + Num(F32(s + 38)) +
                  ", length " + Num(F32(s + 6)) + ", res " + Num(F32(s + 42)) + ", ac " +
                  std::to_string(I16(s + 46)) + ", dc " + std::to_string(I16(s + 48)));
  }
  return out;
}

} // namespace pyx::host
