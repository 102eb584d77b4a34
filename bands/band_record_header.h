// BandRecordHeader: the 64 bytes that open every record of a band file, little-endian.
//
// clang-format off
//   offset  width            field             use
//   0       16 bytes         -                 not interpreted
//   16      int8             channelCount      must equal the series' channel count
//   17      3 bytes          -                 not interpreted
//   20      int32            scanCount         scans in the data block; 0 or less: empty block
//   24      4 bytes          -                 not interpreted
//   28      int32            recordIndex       regular record: its 0-based position; boundary: -1
//   32      int32            segmentFlag       non-zero: the boundary starts a new segment
//   36      4 bytes          -                 not interpreted
//   40      int32            nominalScanCount  equal to scanCount: regular; otherwise boundary
//   44      20 bytes         -                 not interpreted
// clang-format on
//
// The data block that follows holds channelCount x max(scanCount, 0) words of 4 bytes, scan by
// scan, one word per channel; the sample is the low 24 bits of each word.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bytes/little_endian.h"

namespace pyx {

namespace band_record {
inline constexpr std::size_t kHeaderBytes = 64;
inline constexpr std::size_t kChannelCount = 16;
inline constexpr std::size_t kScanCount = 20;
inline constexpr std::size_t kRecordIndex = 28;
inline constexpr std::size_t kSegmentFlag = 32;
inline constexpr std::size_t kNominalScanCount = 40;
inline constexpr std::size_t kWordBytes = 4;
inline constexpr std::int32_t kBoundaryIndex = -1;
static_assert(kNominalScanCount + 4 <= kHeaderBytes);
} // namespace band_record

struct BandRecordHeader {
  std::int32_t channelCount; // sign-extended from its byte
  std::int32_t scanCount;
  std::int32_t recordIndex;
  std::int32_t segmentFlag;
  std::int32_t nominalScanCount;

  bool IsRegular() const { return nominalScanCount == scanCount; }
  std::int32_t Scans() const { return scanCount > 0 ? scanCount : 0; }
};

inline BandRecordHeader ParseBandRecordHeader(const std::uint8_t* bytes) {
  using namespace band_record;
  return BandRecordHeader{
      static_cast<std::int8_t>(bytes[kChannelCount]),
      static_cast<std::int32_t>(GetLE32(bytes + kScanCount)),
      static_cast<std::int32_t>(GetLE32(bytes + kRecordIndex)),
      static_cast<std::int32_t>(GetLE32(bytes + kSegmentFlag)),
      static_cast<std::int32_t>(GetLE32(bytes + kNominalScanCount)),
  };
}

} // namespace pyx
