// The process's peak memory: the largest resident set (POSIX: ru_maxrss) or working set
// (Windows: PeakWorkingSetSize) it has had since it started, and its private memory. For
// benchmarks that show memory does not grow with the size of a recording.
#pragma once

#include <cstdint>

namespace pyx {

// Peak resident bytes of this process so far; 0 when the system does not tell.
std::uint64_t PeakProcessMemoryBytes();

// The process's private memory: Windows: the peak of its private committed bytes (what it has
// allocated, resident or not: PeakPagefileUsage); POSIX: its private resident bytes now (anonymous
// pages and swap from /proc/self/status: Linux keeps no peak of it, so a benchmark samples it
// after each import, when the plug-in's arrays are still held). 0 when the system does not tell.
std::uint64_t PeakPrivateMemoryBytes();

} // namespace pyx
