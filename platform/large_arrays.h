// Memory for a large array that a program fills once, front to back (a band's samples handed to
// Python): from the C allocator, so that realloc shrinks or grows it and free releases it, and,
// where the system has transparent huge pages, on a huge page's boundary and advised to use
// them, as numpy's own large arrays are: the first touch of the array then costs a fault per
// 2 MiB instead of one per 4 KiB.
#pragma once

#include <cstddef>

namespace pyx {

// nullptr when the memory cannot be had.
void* AllocateLargeArray(std::size_t bytes);

} // namespace pyx
