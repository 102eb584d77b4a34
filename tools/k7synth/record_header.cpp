// Writing and reading the 64-byte band record header (layout in record_header.h).
#include "tools/k7synth/record_header.h"

#include <cstring>

#include "bytes/little_endian.h"

namespace pyx::k7synth {
namespace {

// Packs a record's five header fields into 64 raw bytes and unpacks them again, both directions
// using the same offset constants so that they agree. The encoder clears the buffer, optionally
// marks the bytes that IsInterpreted rejects, and writes the fields last. Decoding validates
// nothing, so judging the values is left to the caller.
bool IsInterpreted(std::size_t offset) {
  if (offset == kChannelCountOffset) return true;
  for (std::size_t field :
       {kScanCountOffset, kRecordIndexOffset, kSegmentFlagOffset, kNominalScanCountOffset}) {
    if (offset >= field && offset < field + 4) return true;
  }
  return false;
}

} // namespace

void EncodeRecordHeader(const RecordEntry& entry, std::int64_t position, bool markUninterpreted,
                        std::uint8_t* out) {
  std::memset(out, 0, kRecordHeaderBytes);
  if (markUninterpreted) {
    const auto p = static_cast<std::uint64_t>(position);
    // Bit 7 is forced on and the low seven bits vary: offset 1 at position 3 gives 0x80 | 10 =
    // 0x8A. The pattern repeats after 128 records.
    for (std::size_t o = 0; o < kRecordHeaderBytes; ++o) {
      if (IsInterpreted(o)) continue;
      // Never zero, and different from record to record.
      out[o] = static_cast<std::uint8_t>(0x80 | ((o * 7 + p) & 0x7F));
    }
  }
  out[kChannelCountOffset] = static_cast<std::uint8_t>(entry.channelCount);
  PutLE32(out + kScanCountOffset, static_cast<std::uint32_t>(entry.scanCount));
  PutLE32(out + kRecordIndexOffset, static_cast<std::uint32_t>(entry.recordIndex));
  PutLE32(out + kSegmentFlagOffset, static_cast<std::uint32_t>(entry.segmentFlag));
  PutLE32(out + kNominalScanCountOffset, static_cast<std::uint32_t>(entry.nominalScanCount));
}

RecordHeaderFields DecodeRecordHeader(const std::uint8_t* header) {
  RecordHeaderFields f;
  // The cast to int8 restores the sign, so a count written as 255 comes back as -1.
  f.channelCount = static_cast<std::int8_t>(header[kChannelCountOffset]);
  f.scanCount = static_cast<std::int32_t>(GetLE32(header + kScanCountOffset));
  f.recordIndex = static_cast<std::int32_t>(GetLE32(header + kRecordIndexOffset));
  f.segmentFlag = static_cast<std::int32_t>(GetLE32(header + kSegmentFlagOffset));
  f.nominalScanCount = static_cast<std::int32_t>(GetLE32(header + kNominalScanCountOffset));
  return f;
}

} // namespace pyx::k7synth
