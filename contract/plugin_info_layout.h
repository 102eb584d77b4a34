// PluginInfo: the layout of the identity record the host reads through PYX_GetInfo. The record's
// writer is in plugin/plugin_info.h.
//
// clang-format off
//   offset  width  type     field         meaning
//   0       4      int32    size          size of the record in bytes: 32 on 32-bit Windows
//   4       4      int32    version       1
//   8       P      pointer  name          -> "MelvaneK7", in a 16-byte NUL-filled block
//   8+P     P      pointer  displayName   -> "Melvane K7", in a 16-byte NUL-filled block
//   8+2P    P      pointer  fileFilter    -> "Melvane K7 data(*.mtb)|*.mtb|", in a 32-byte block
//   8+3P    P      pointer  formatName    -> "MelvaneK7", in its own 16-byte block
//   8+4P    8      -        reserved      zero
// clang-format on
//
// P is the width of a pointer: 4 in the DLL, which gives the 32 bytes of the host contract. The
// native build keeps the field order with pointer-wide fields.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pyx::plugin_info {

inline constexpr std::size_t kPointer = sizeof(void*);
inline constexpr std::size_t kSize = 0;
inline constexpr std::size_t kVersion = 4;
inline constexpr std::size_t kName = 8;
inline constexpr std::size_t kDisplayName = kName + kPointer;
inline constexpr std::size_t kFileFilter = kDisplayName + kPointer;
inline constexpr std::size_t kFormatName = kFileFilter + kPointer;
inline constexpr std::size_t kReserved = kFormatName + kPointer;
inline constexpr std::size_t kReservedBytes = 8;
inline constexpr std::size_t kRecordBytes = kReserved + kReservedBytes;

// Each field begins where the one before it ends.
static_assert(kVersion == kSize + 4);
static_assert(kName == kVersion + 4);
static_assert(kDisplayName == kName + kPointer);
static_assert(kFileFilter == kDisplayName + kPointer);
static_assert(kFormatName == kFileFilter + kPointer);
static_assert(kReserved == kFormatName + kPointer);
static_assert(kPointer != 4 || kRecordBytes == 32, "the 32-bit identity record is 32 bytes");

inline constexpr std::int32_t kRecordVersion = 1;

// Sizes of the NUL-filled blocks the four text fields point to.
inline constexpr std::size_t kNameBlockBytes = 16;
inline constexpr std::size_t kDisplayNameBlockBytes = 16;
inline constexpr std::size_t kFileFilterBlockBytes = 32;
inline constexpr std::size_t kFormatNameBlockBytes = 16;

} // namespace pyx::plugin_info
