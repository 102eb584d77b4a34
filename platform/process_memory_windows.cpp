// Peak process memory, Windows side: the peak working set from GetProcessMemoryInfo (kernel32's
// K32 entry from Windows 7 on, so no extra library is linked).
#if defined(_WIN32)

#include <windows.h>

#include <psapi.h>

#include "platform/process_memory.h"

namespace pyx {

std::uint64_t PeakProcessMemoryBytes() {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return 0;
  return static_cast<std::uint64_t>(counters.PeakWorkingSetSize);
}

std::uint64_t PeakPrivateMemoryBytes() {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return 0;
  return static_cast<std::uint64_t>(counters.PeakPagefileUsage);
}

} // namespace pyx

#endif
