// What the process holds right now: the bytes its heaps have handed out and the handles (file
// descriptors on POSIX systems) it has open. For soak runs that show an import leaves nothing
// behind, however often it is repeated.
#pragma once

#include <cstdint>

namespace pyx {

// Bytes in use in the process's heaps, block by block as the program asked for them: on Windows
// the busy blocks of every heap of the process, on POSIX systems what the C heap has handed out
// (glibc's count, or the sanitizer's under AddressSanitizer). 0 when the system does not tell.
std::uint64_t HeapBytesInUse();

// Open handles of the process (Windows), or open file descriptors (POSIX). -1 when unknown.
std::int64_t OpenHandleCount();

} // namespace pyx
