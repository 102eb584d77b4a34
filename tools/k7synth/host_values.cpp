// Sample values, digests and printable texts as the host sees them (see host_values.h).
#include "tools/k7synth/host_values.h"

#include <bit>
#include <cstdio>

namespace pyx::k7synth {

float HostValue(std::uint32_t word) {
  std::int32_t v = static_cast<std::int32_t>(word & 0x00FFFFFFu);
  if (v >= 0x00800000) v -= 0x01000000;
  return static_cast<float>(static_cast<double>(v) * 625.0 / 524288.0);
}

void Fnv1a64::Add(const std::uint8_t* bytes, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    hash_ ^= bytes[i];
    hash_ *= kPrime;
  }
}

void Fnv1a64::AddFloat(float value) {
  const auto bits = std::bit_cast<std::uint32_t>(value);
  const std::uint8_t bytes[4] = {
      static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8),
      static_cast<std::uint8_t>(bits >> 16), static_cast<std::uint8_t>(bits >> 24)};
  Add(bytes, 4);
}

std::string Fnv1a64::Hex() const {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash_));
  return text;
}

std::string HostPrintable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    const auto b = static_cast<unsigned char>(ch);
    if (b >= 0x20 && b <= 0x7E && ch != '"' && ch != '\\') {
      out.push_back(ch);
      continue;
    }
    char escaped[5];
    std::snprintf(escaped, sizeof escaped, "\\x%02x", b);
    out += escaped;
  }
  return out;
}

} // namespace pyx::k7synth
