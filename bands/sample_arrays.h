// The two sample arrays of the band stage. RawBlock holds a record's data block exactly in file
// order (channel index fastest); SampleBlock holds the converted values with the same extents and
// is handed to the host in place. Both keep their storage while the extents asked for fit in it:
// a band whose records alternate between two sizes, or a boundary record of fewer scans, costs no
// allocation (each fresh block of megabytes costs a page fault per page, under Wine more so).
#pragma once

#include <cstddef>
#include <cstdint>

namespace pyx {

template <typename T> struct Block2D {
  T* data = nullptr;
  std::int32_t channels = 0;
  std::int32_t scans = 0;
  bool held = false;
  std::size_t capacity = 0; // elements the storage holds (at least Count() while held)

  std::size_t Count() const {
    return static_cast<std::size_t>(channels) * static_cast<std::size_t>(scans);
  }
  bool Matches(std::int32_t c, std::int32_t s) const { return held && channels == c && scans == s; }
};

using RawBlock = Block2D<std::int32_t>;
using SampleBlock = Block2D<float>;

struct SampleArrays {
  RawBlock raw;
  SampleBlock samples;
  // The 32-bit words SampleBlock was converted from: RawBlock's, or the read-ahead buffer's when
  // the block lay there whole. Valid only while PutSamples receives that block; null for the zero
  // block of a missing band file. For tools that want the words as the file holds them.
  const std::int32_t* deliveredWords = nullptr;

  SampleArrays() = default;
  SampleArrays(const SampleArrays&) = delete;
  SampleArrays& operator=(const SampleArrays&) = delete;
  ~SampleArrays();
};

// Frees RawBlock if it is held.
void ReleaseRawBlock(SampleArrays& arrays);

// Makes RawBlock hold (max(channels, 0), max(scans, 0)) words, contents unspecified: in its own
// storage when they fit, else in storage allocated afresh. False when the block cannot be
// allocated (it is then not held).
bool FitRawBlock(SampleArrays& arrays, std::int32_t channels, std::int32_t scans);

// Brings SampleBlock to RawBlock's extents (contents unspecified), in its own storage when they
// fit. False when SampleBlock cannot be allocated.
bool FitSampleBlock(SampleArrays& arrays);

// Makes SampleBlock a fresh all-zero block of (max(channels, 0), 2). False when it cannot be
// allocated.
bool ZeroSampleBlock(SampleArrays& arrays, std::int32_t channels);

// Frees RawBlock, then SampleBlock, each only if held.
void ReleaseSampleArrays(SampleArrays& arrays);

} // namespace pyx
