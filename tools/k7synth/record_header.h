// The 64-byte header that opens every band-file record, as the generator writes it and as the
// predicted reader reads it back.
//
// clang-format off
//   offset  width  type      field             use
//   ------  -----  --------  ----------------  -----------------------------------------------
//        0     16  -         (uninterpreted)
//       16      1  int8      channelCount      must equal the series' channel count
//       17      3  -         (uninterpreted)
//       20      4  int32 LE  scanCount         scans in the data block; 0 or less: empty block
//       24      4  -         (uninterpreted)
//       28      4  int32 LE  recordIndex       regular: position in the file; boundary: -1
//       32      4  int32 LE  segmentFlag       non-zero: the segment mark carries flag 1
//       36      4  -         (uninterpreted)
//       40      4  int32 LE  nominalScanCount  equal to scanCount: regular, else boundary
//       44     20  -         (uninterpreted)
// clang-format on
//
// The data block follows at once: for each scan one little-endian 32-bit word per channel.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tools/k7synth/recording_plan.h"

namespace pyx::k7synth {

inline constexpr std::size_t kRecordHeaderBytes = 64;
inline constexpr std::size_t kChannelCountOffset = 16;
inline constexpr std::size_t kScanCountOffset = 20;
inline constexpr std::size_t kRecordIndexOffset = 28;
inline constexpr std::size_t kSegmentFlagOffset = 32;
inline constexpr std::size_t kNominalScanCountOffset = 40;
inline constexpr std::size_t kSampleWordBytes = 4;

static_assert(kChannelCountOffset + 1 <= kScanCountOffset);
static_assert(kNominalScanCountOffset + 4 <= kRecordHeaderBytes);

// The header fields as a reader sees them.
struct RecordHeaderFields {
  std::int32_t channelCount = 0; // sign-extended byte
  std::int32_t scanCount = 0;
  std::int32_t recordIndex = 0;
  std::int32_t segmentFlag = 0;
  std::int32_t nominalScanCount = 0;
};

// Writes the header of `entry`, the record at `position` of its file. With `markUninterpreted`
// the bytes no reader interprets carry a pattern that depends on the offset and the position;
// otherwise they are zero.
void EncodeRecordHeader(const RecordEntry& entry, std::int64_t position, bool markUninterpreted,
                        std::uint8_t* out);

RecordHeaderFields DecodeRecordHeader(const std::uint8_t* header);

} // namespace pyx::k7synth
