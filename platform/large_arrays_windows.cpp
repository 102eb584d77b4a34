/*
 * Uses plain malloc at every size, so free and realloc apply.
 */
#if defined(_WIN32)

#include <cstdlib>

#include "platform/large_arrays.h"

namespace pyx {

void* AllocateLargeArray(std::size_t bytes) {
  return std::malloc(bytes);
}

} // namespace pyx

#endif
