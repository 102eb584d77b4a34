// The write-ahead log of a database and the index of it that the program writing the database
// keeps in the -shm file beside it, as far as a reader that never writes needs to know them.
//
//   log header (32 bytes, big-endian)      frame header (24 bytes, big-endian), then one page
//   offset  bytes  field                   offset  bytes  field
//   0       4      magic, 0x377f0682 or    0       4      page number (never 0)
//                  0x377f0683 (checksums   4       4      for a commit: the database's size in
//                  of big-endian words)                   pages after it; else 0
//   4       4      format version          8       8      the log header's salts
//   8       4      page size               16      8      checksum of the log up to and with
//   12      4      checkpoint sequence                    this frame (its header's first 8
//   16      8      salts                                  bytes and its page)
//   24      8      checksum of bytes 0-23
//
//   index (native byte order), read in regions of 32 KiB; region 0 opens with two copies of the
//   index header and the checkpoint information (136 bytes), every region ends in a hash table
//   offset  bytes  field
//   0       4      version, 3007000                  48      48     the header's second copy
//   4       4      unused                            96      4      frames already copied into
//   8       4      change counter                                   the database (backfill)
//   12      1      initialised                       100     20     the five readers' marks
//   13      1      big-endian checksums              120     8      lock bytes (never written)
//   14      2      page size (1: 65536)              128     8      (unused by readers)
//   16      4      frames up to the last commit      136            region 0's page numbers
//   20      4      pages of the database
//   24      8      checksum of the log to that frame
//   32      8      the log header's salts
//   40      8      checksum of bytes 0-39, native
//
//   region k: page numbers (4 bytes each) of its frames from byte 0 (region 0: byte 136, 4062
//   of them; others 4096), then from byte 16384 a hash table of 8192 slots of 2 bytes, each 0 or
//   the 1-based position of a frame within the region.
//
// Locks of the index are one byte each at offset 120 + k of the -shm file: 0 the writer, 1 the
// checkpointer, 2 recovery, 3 to 7 the readers (3: the reader of the database's pages alone,
// which keeps a checkpoint from copying the log into the database), 8 the sign that a program
// keeps the index (taken shared by each while it has the index open).
#pragma once

#include <cstddef>
#include <cstdint>

namespace pyx::log_format {

inline constexpr std::size_t kLogHeaderBytes = 32;
inline constexpr std::size_t kFrameHeaderBytes = 24;
inline constexpr std::uint32_t kLogMagic = 0x377f0682; // low bit: checksums of big-endian words

inline constexpr std::size_t kRegionBytes = 32768;
inline constexpr std::size_t kIndexHeaderBytes = 48;
inline constexpr std::size_t kIndexPrefixBytes = 136; // two headers and the checkpoint facts
inline constexpr std::size_t kBackfillAt = 96;
inline constexpr std::size_t kHashTableAt = 16384;
inline constexpr std::size_t kHashSlots = 8192;
inline constexpr std::uint32_t kFramesPerRegion = 4096;
inline constexpr std::uint32_t kFramesInRegionZero = 4062;
inline constexpr std::uint32_t kIndexVersion = 3007000;

inline constexpr std::uint64_t kIndexLockBase = 120;
inline constexpr int kWriterLock = 0;
inline constexpr int kRecoveryLock = 2;
inline constexpr int kDatabaseReaderLock = 3;
inline constexpr int kIndexLockCount = 8;
inline constexpr int kReaders = 5; // reader slots 3 to 7, each with its mark

// The index header as the writer keeps it.
struct IndexHeader {
  std::uint32_t version = 0;
  bool initialised = false;
  bool bigEndianChecksums = false;
  std::uint32_t pageSize = 0;
  std::uint32_t lastCommitFrame = 0; // frames of the log up to its last commit
  std::uint32_t frameChecksum[2] = {};
  unsigned char salts[8] = {};
};

// The log header.
struct LogHeader {
  bool bigEndianChecksums = false;
  std::uint32_t pageSize = 0;
  unsigned char salts[8] = {};
  std::uint32_t checksum[2] = {};
};

// The header at `bytes` (the index's first 96 bytes) when its two copies agree and its checksum
// holds, as a writer leaves it between changes; false otherwise (torn, or never written).
bool ReadIndexHeader(const unsigned char* bytes, IndexHeader& header);

// The log header at `bytes` (kLogHeaderBytes) when it is one, checksum included: SQLite reads no
// frame behind any other.
bool ReadLogHeader(const unsigned char* bytes, LogHeader& header);

// Adds `count` bytes (a multiple of 8) to the running checksum `sum`, in the word order the log
// header names.
void AddToChecksum(bool bigEndian, const unsigned char* bytes, std::size_t count,
                   std::uint32_t sum[2]);

// The region whose hash table holds frame `frame` (1-based).
inline std::uint32_t RegionOfFrame(std::uint32_t frame) {
  return (frame + kFramesPerRegion - kFramesInRegionZero - 1) / kFramesPerRegion;
}

// The offset of frame `frame`'s header in the log.
inline std::uint64_t FrameOffset(std::uint32_t frame, std::uint32_t pageSize) {
  return kLogHeaderBytes + std::uint64_t{frame - 1} * (pageSize + kFrameHeaderBytes);
}

// Whether every slot of region `region`'s hash table (its copy at `bytes`) names a frame the
// region can hold: a writer never leaves another value there.
bool HashTableInRange(const unsigned char* bytes, std::uint32_t region);

std::uint32_t BigEndian32(const unsigned char* p);

} // namespace pyx::log_format
