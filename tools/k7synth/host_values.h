// What the host receives, computed on its own terms: the single-precision value of a sample
// word, the 64-bit FNV-1a digest the reference host prints for a block of values, and the
// escaped form in which it prints texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace pyx::k7synth {

// v * 625 / 2^19 rounded once to single precision, v the low 24 bits of `word` as two's
// complement.
float HostValue(std::uint32_t word);

// 64-bit FNV-1a over bytes.
class Fnv1a64 {
public:
  static constexpr std::uint64_t kOffsetBasis = 0xcbf29ce484222325ull;
  static constexpr std::uint64_t kPrime = 0x100000001b3ull;

  void Add(const std::uint8_t* bytes, std::size_t n);
  // The four bytes of `value` in little-endian order.
  void AddFloat(float value);
  std::uint64_t digest() const { return hash_; }
  // 16 lower-case hex digits.
  std::string Hex() const;

private:
  std::uint64_t hash_ = kOffsetBasis;
};

// A text as the reference host prints it between quotes: bytes outside 0x20-0x7E, the quote and
// the backslash as \xhh.
std::string HostPrintable(std::string_view text);

} // namespace pyx::k7synth
