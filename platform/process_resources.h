// What the process holds right now: the bytes it has allocated for itself and the handles (file
// descriptors on POSIX systems) it has open. For soak runs that show an import leaves nothing
// behind, however often it is repeated.
#pragma once

#include <cstdint>

namespace pyx {

// Bytes of private memory in use: Windows' private usage of the process, or the bytes the C
// heap has handed out on POSIX systems. 0 when the system does not tell.
std::uint64_t PrivateMemoryBytes();

// Open handles of the process (Windows), or open file descriptors (POSIX). -1 when unknown.
std::int64_t OpenHandleCount();

} // namespace pyx
