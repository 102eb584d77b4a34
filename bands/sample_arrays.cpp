/*
 * Manages the raw and the converted sample block, reusing the storage of each while the next
 * record fits and replacing it otherwise. FitSampleBlock takes its extents from the raw block, so
 * FitRawBlock has to succeed first. When an allocation fails, the block stays in its default
 * state.
 */
#include "bands/sample_arrays.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <new>

namespace pyx {

namespace {

// Blocks start on a cache line, which suits every conversion kernel; an empty block still gets
// storage, so the host always receives a valid pointer.
constexpr std::align_val_t kAlignment{64};

template <typename T> void Free(Block2D<T>& b) {
  if (b.held) ::operator delete(b.data, kAlignment);
  b = Block2D<T>{};
}

template <typename T> bool Allocate(Block2D<T>& b, std::int32_t channels, std::int32_t scans) {
  const std::uint64_t count =
      static_cast<std::uint64_t>(channels) * static_cast<std::uint64_t>(scans);
  // Dividing the limit keeps the check itself from overflowing; the product of two non-negative
  // 32-bit extents always fits in 64 bits.
  if (count > std::numeric_limits<std::size_t>::max() / sizeof(T)) return false;
  const std::size_t bytes = count == 0 ? sizeof(T) : static_cast<std::size_t>(count) * sizeof(T);
  void* p = ::operator new(bytes, kAlignment, std::nothrow);
  if (p == nullptr) return false;
  b.data = static_cast<T*>(p);
  b.capacity = count == 0 ? 1 : static_cast<std::size_t>(count);
  b.channels = channels;
  b.scans = scans;
  b.held = true;
  return true;
}

// Gives the block the extents (channels, scans) in the storage it holds, when they fit there.
template <typename T> bool Reshape(Block2D<T>& b, std::int32_t channels, std::int32_t scans) {
  // Capacity counts elements, whatever their layout: storage allocated for 4 x 100 also takes 2 x
  // 200. It stays 400 after a smaller block, so a later large one needs no new allocation.
  if (!b.held ||
      static_cast<std::uint64_t>(channels) * static_cast<std::uint64_t>(scans) > b.capacity) {
    return false;
  }
  b.channels = channels;
  b.scans = scans;
  return true;
}

std::int32_t AtLeastZero(std::int32_t v) {
  return v > 0 ? v : 0;
}

} // namespace

SampleArrays::~SampleArrays() {
  ReleaseSampleArrays(*this);
}

void ReleaseRawBlock(SampleArrays& arrays) {
  Free(arrays.raw);
}

bool FitRawBlock(SampleArrays& arrays, std::int32_t channels, std::int32_t scans) {
  channels = AtLeastZero(channels);
  scans = AtLeastZero(scans);
  if (arrays.raw.Matches(channels, scans) || Reshape(arrays.raw, channels, scans)) return true;
  // Freed before allocating, so the old and new storage never exist together; the old contents are
  // gone even if the allocation fails.
  Free(arrays.raw);
  return Allocate(arrays.raw, channels, scans);
}

bool FitSampleBlock(SampleArrays& arrays) {
  const RawBlock& raw = arrays.raw;
  if (arrays.samples.Matches(raw.channels, raw.scans) ||
      Reshape(arrays.samples, raw.channels, raw.scans)) {
    return true;
  }
  Free(arrays.samples);
  return Allocate(arrays.samples, raw.channels, raw.scans);
}

bool ZeroSampleBlock(SampleArrays& arrays, std::int32_t channels) {
  // Replaces the storage even when it would fit; 4 channels give 4 x 2 floats, 32 bytes to clear.
  Free(arrays.samples);
  if (!Allocate(arrays.samples, AtLeastZero(channels), 2)) return false;
  std::memset(arrays.samples.data, 0, arrays.samples.Count() * sizeof(float));
  return true;
}

void ReleaseSampleArrays(SampleArrays& arrays) {
  Free(arrays.raw);
  Free(arrays.samples);
}

} // namespace pyx
