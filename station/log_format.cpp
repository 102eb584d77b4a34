/*
 * Decodes and checks the headers of a write-ahead log and its index, and computes the running
 * checksum that links log frames. Index fields are read in native order and log header fields as
 * big-endian, while the log's magic picks the word order for its checksums. Callers must supply
 * buffers of full size, since no length is checked here.
 */
#include "station/log_format.h"

#include <cstring>

#include "bytes/little_endian.h"

namespace pyx::log_format {

namespace {

std::uint32_t Native32(const unsigned char* p) {
  std::uint32_t v = 0;
  std::memcpy(&v, p, sizeof v);
  return v;
}

std::uint16_t Native16(const unsigned char* p) {
  std::uint16_t v = 0;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// The checksum of the index header is over native words: the index never leaves its machine.
void AddNative(const unsigned char* bytes, std::size_t count, std::uint32_t sum[2]) {
  // Each step takes two words, so count must be a multiple of 8. The sums wrap at 32 bits and feed
  // each other: from {0, 0}, words 1 and 2 give {1, 3}, then 3 and 4 give {7, 14}.
  for (std::size_t i = 0; i < count; i += 8) {
    sum[0] += Native32(bytes + i) + sum[1];
    sum[1] += Native32(bytes + i + 4) + sum[0];
  }
}

bool ValidPageSize(std::uint32_t size) {
  // A power of two shares no bit with its predecessor: 4096 & 4095 is 0, but 1000 & 999 is 992.
  return size >= 512 && size <= 65536 && (size & (size - 1)) == 0;
}

// Header fields (offsets of the index header's table in log_format.h).
constexpr std::size_t kVersionAt = 0;
constexpr std::size_t kInitialisedAt = 12;
constexpr std::size_t kBigEndianAt = 13;
constexpr std::size_t kPageSizeAt = 14;
constexpr std::size_t kLastCommitAt = 16;
constexpr std::size_t kFrameChecksumAt = 24;
constexpr std::size_t kSaltsAt = 32;
constexpr std::size_t kChecksumAt = 40;

} // namespace

std::uint32_t BigEndian32(const unsigned char* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// The sum carries on from the values passed in, so a frame's header part and page can be added in
// separate calls, in that order.
void AddToChecksum(bool bigEndian, const unsigned char* bytes, std::size_t count,
                   std::uint32_t sum[2]) {
  for (std::size_t i = 0; i < count; i += 8) {
    sum[0] += (bigEndian ? BigEndian32(bytes + i) : GetLE32(bytes + i)) + sum[1];
    sum[1] += (bigEndian ? BigEndian32(bytes + i + 4) : GetLE32(bytes + i + 4)) + sum[0];
  }
}

bool ReadIndexHeader(const unsigned char* bytes, IndexHeader& header) {
  if (std::memcmp(bytes, bytes + kIndexHeaderBytes, kIndexHeaderBytes) != 0) return false;
  if (bytes[kInitialisedAt] == 0) return false;
  std::uint32_t sum[2] = {0, 0};
  AddNative(bytes, kChecksumAt, sum);
  if (sum[0] != Native32(bytes + kChecksumAt) || sum[1] != Native32(bytes + kChecksumAt + 4)) {
    return false;
  }
  header.version = Native32(bytes + kVersionAt);
  header.initialised = true;
  header.bigEndianChecksums = bytes[kBigEndianAt] != 0;
  const std::uint32_t size = Native16(bytes + kPageSizeAt);
  // 4096 (0x1000) passes through the first mask unchanged; 1 becomes 0x10000.
  header.pageSize = (size & 0xff00) | ((size & 1) << 16); // 1 stands for 65536
  header.lastCommitFrame = Native32(bytes + kLastCommitAt);
  header.frameChecksum[0] = Native32(bytes + kFrameChecksumAt);
  header.frameChecksum[1] = Native32(bytes + kFrameChecksumAt + 4);
  std::memcpy(header.salts, bytes + kSaltsAt, sizeof header.salts);
  // With another version the result is false although the header has been filled in.
  return header.version == kIndexVersion;
}

bool ReadLogHeader(const unsigned char* bytes, LogHeader& header) {
  const std::uint32_t magic = BigEndian32(bytes);
  const std::uint32_t pageSize = BigEndian32(bytes + 8);
  // Clearing the low bit lets both magics match; that bit then selects the word order.
  if ((magic & ~1u) != kLogMagic || !ValidPageSize(pageSize)) return false;
  header.bigEndianChecksums = (magic & 1u) != 0;
  header.pageSize = pageSize;
  std::uint32_t sum[2] = {0, 0};
  AddToChecksum(header.bigEndianChecksums, bytes, 24, sum);
  // The stored sums are big-endian whichever word order they were computed in.
  if (sum[0] != BigEndian32(bytes + 24) || sum[1] != BigEndian32(bytes + 28)) return false;
  std::memcpy(header.salts, bytes + 16, sizeof header.salts);
  header.checksum[0] = sum[0];
  header.checksum[1] = sum[1];
  return true;
}

bool HashTableInRange(const unsigned char* bytes, std::uint32_t region) {
  // Region 0 holds fewer frames because its 136-byte prefix takes the room of 34 page numbers:
  // 4096 - 34 = 4062.
  const std::uint32_t most = region == 0 ? kFramesInRegionZero : kFramesPerRegion;
  for (std::size_t slot = 0; slot < kHashSlots; ++slot) {
    if (Native16(bytes + kHashTableAt + 2 * slot) > most) return false;
  }
  return true;
}

} // namespace pyx::log_format
