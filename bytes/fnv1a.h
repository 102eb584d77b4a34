// The 64-bit FNV-1a digest of bytes, fed in one piece or many: how the reference host prints a
// sample block (docs/host-events.md), how the generator predicts it, and how the tests and fuzz
// targets compare blocks and headers without keeping them.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>

#include "bytes/little_endian.h"

namespace pyx {

class Fnv1a64 {
public:
  static constexpr std::uint64_t kOffsetBasis = 0xcbf29ce484222325ull;
  static constexpr std::uint64_t kPrime = 0x100000001b3ull;

  void Add(const void* bytes, std::size_t n) {
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    for (std::size_t i = 0; i < n; ++i) {
      hash_ ^= p[i];
      hash_ *= kPrime;
    }
  }
  // The four bytes of `value` in little-endian order.
  void AddFloat(float value) {
    std::uint8_t bytes[4];
    PutLE32(bytes, std::bit_cast<std::uint32_t>(value));
    Add(bytes, 4);
  }
  std::uint64_t digest() const { return hash_; }
  // 16 lower-case hex digits.
  std::string Hex() const {
    constexpr char kHexDigits[] = "0123456789abcdef";
    std::string out(16, '0');
    std::uint64_t v = hash_;
    for (int i = 15; i >= 0; --i, v >>= 4)
      out[static_cast<std::size_t>(i)] = kHexDigits[v & 15];
    return out;
  }

private:
  std::uint64_t hash_ = kOffsetBasis;
};

// The digest of `n` bytes in one piece.
inline std::uint64_t Fnv1a64Of(const void* bytes, std::size_t n) {
  Fnv1a64 f;
  f.Add(bytes, n);
  return f.digest();
}

} // namespace pyx
