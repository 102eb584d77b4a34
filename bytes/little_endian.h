// Little-endian reads and writes of fixed-width values at byte addresses, independent of the
// host's byte order and alignment. Every binary block exchanged with the host or read from a file
// goes through these.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace pyx {

inline void PutLE16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}

inline void PutLE32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i)
    p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

inline void PutLE64(std::uint8_t* p, std::uint64_t v) {
  for (int i = 0; i < 8; ++i)
    p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

inline std::uint16_t GetLE16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

inline std::uint32_t GetLE32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

inline std::uint64_t GetLE64(const std::uint8_t* p) {
  return static_cast<std::uint64_t>(GetLE32(p)) |
         (static_cast<std::uint64_t>(GetLE32(p + 4)) << 32);
}

inline void PutLEFloat32(std::uint8_t* p, float v) {
  PutLE32(p, std::bit_cast<std::uint32_t>(v));
}
inline void PutLEFloat64(std::uint8_t* p, double v) {
  PutLE64(p, std::bit_cast<std::uint64_t>(v));
}
inline float GetLEFloat32(const std::uint8_t* p) {
  return std::bit_cast<float>(GetLE32(p));
}
inline double GetLEFloat64(const std::uint8_t* p) {
  return std::bit_cast<double>(GetLE64(p));
}

// A pointer-wide address, as the host's records carry it on this build.
inline void PutLEPointer(std::uint8_t* p, const void* v) {
  const auto a = reinterpret_cast<std::uintptr_t>(v);
  if constexpr (sizeof(a) == 4) {
    PutLE32(p, static_cast<std::uint32_t>(a));
  } else {
    PutLE64(p, static_cast<std::uint64_t>(a));
  }
}

} // namespace pyx
