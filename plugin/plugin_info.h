// PluginInfo: the identity record the host reads through PYX_GetInfo.
//
//   offset      width  field         value
//   0           4      size          size of the record in bytes (32 on 32-bit Windows)
//   4           4      version       1
//   8           P      name          -> "MelvaneK7"                       (16-byte NUL-filled
//   block) 8+P         P      displayName   -> "Melvane K7"                      (16-byte
//   NUL-filled block) 8+2P        P      fileFilter    -> "Melvane K7 data(*.mtb)|*.mtb|" (32-byte
//   NUL-filled block) 8+3P        P      formatName    -> "MelvaneK7"                       (its
//   own 16-byte block) 8+4P        8      reserved      zero
//
// P is the width of a pointer: 4 in the DLL, which gives the 32 bytes of the host contract.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pyx {

namespace plugin_info {
inline constexpr std::size_t kPointer = sizeof(void*);
inline constexpr std::size_t kSize = 0;
inline constexpr std::size_t kVersion = 4;
inline constexpr std::size_t kName = 8;
inline constexpr std::size_t kDisplayName = kName + kPointer;
inline constexpr std::size_t kFileFilter = kName + 2 * kPointer;
inline constexpr std::size_t kFormatName = kName + 3 * kPointer;
inline constexpr std::size_t kReserved = kName + 4 * kPointer;
inline constexpr std::size_t kRecordBytes = kReserved + 8;
static_assert(kPointer != 4 || kRecordBytes == 32, "the 32-bit identity record is 32 bytes");

inline constexpr std::int32_t kRecordVersion = 1;
} // namespace plugin_info

// The four identity texts, each in its own NUL-filled block that lives as long as the library.
struct IdentityTexts {
  const char* name;        // 16 bytes
  const char* displayName; // 16 bytes
  const char* fileFilter;  // 32 bytes
  const char* formatName;  // 16 bytes
};
const IdentityTexts& Identity();

// Writes all kRecordBytes bytes of the record into `block`; reads none.
void WritePluginInfo(std::uint8_t* block);

} // namespace pyx
