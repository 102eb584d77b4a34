// The process's peak memory: the largest resident set (POSIX: ru_maxrss) or working set
// (Windows: PeakWorkingSetSize) it has had since it started. For benchmarks that show memory does
// not grow with the size of a recording.
#pragma once

#include <cstdint>

namespace pyx {

// Peak resident bytes of this process so far; 0 when the system does not tell.
std::uint64_t PeakProcessMemoryBytes();

} // namespace pyx
