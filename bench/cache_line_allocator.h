// An allocator that starts every block on a 64-byte boundary, as the plug-in's sample arrays
// start: copies and conversions into a misaligned destination run several times slower on some
// processors, which would make the comparison say more about the buffer than about the kernel.
#pragma once

#include <cstddef>
#include <new>

namespace pyx::bench {

template <typename T> struct CacheLineAllocator {
  using value_type = T;
  static constexpr std::align_val_t kAlignment{64};

  CacheLineAllocator() = default;
  template <typename U> CacheLineAllocator(const CacheLineAllocator<U>&) {}

  T* allocate(std::size_t n) { return static_cast<T*>(::operator new(n * sizeof(T), kAlignment)); }
  void deallocate(T* p, std::size_t) { ::operator delete(p, kAlignment); }
  template <typename U> bool operator==(const CacheLineAllocator<U>&) const { return true; }
};

} // namespace pyx::bench
