#if !defined(_WIN32)

#include <sys/mman.h>

#include <cstdlib>

#include "platform/large_arrays.h"

namespace pyx {

namespace {
constexpr std::size_t kHugePage = std::size_t{2} << 20;
constexpr std::size_t kAdvisedFrom = 2 * kHugePage; // smaller arrays gain nothing from it
} // namespace

void* AllocateLargeArray(std::size_t bytes) {
  if (bytes < kAdvisedFrom) return std::malloc(bytes);
  void* p = nullptr;
  if (posix_memalign(&p, kHugePage, bytes) != 0) return nullptr;
#if defined(MADV_HUGEPAGE)
  // Advice only: where the system has no huge pages the array is as malloc gives it.
  madvise(p, bytes / kHugePage * kHugePage, MADV_HUGEPAGE);
#endif
  return p;
}

} // namespace pyx

#endif
