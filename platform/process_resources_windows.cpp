// Process resources, Windows side: the private usage from GetProcessMemoryInfo and the handle
// count from GetProcessHandleCount (both kernel32 from Windows 7 on). Where the system leaves
// those at zero, as Wine does, the Unix process underneath is asked through its /proc entries,
// which Wine shows on drive Z: (the resident set and the open file descriptors).
#if defined(_WIN32)

#include <windows.h>

#include <psapi.h>

#include <cstdio>
#include <cstring>

#include "platform/process_resources.h"

namespace pyx {

namespace {

std::uint64_t UnixResidentBytes() {
  std::FILE* status = std::fopen("Z:\\proc\\self\\status", "r");
  if (status == nullptr) return 0;
  char line[256];
  unsigned long long kib = 0;
  while (std::fgets(line, sizeof line, status) != nullptr) {
    if (std::sscanf(line, "VmRSS: %llu kB", &kib) == 1) break;
  }
  std::fclose(status);
  return static_cast<std::uint64_t>(kib) * 1024u;
}

std::int64_t UnixOpenDescriptors() {
  WIN32_FIND_DATAA entry;
  HANDLE find = FindFirstFileA("Z:\\proc\\self\\fd\\*", &entry);
  if (find == INVALID_HANDLE_VALUE) return -1;
  std::int64_t count = 0;
  do {
    if (entry.cFileName[0] != '.') ++count;
  } while (FindNextFileA(find, &entry));
  FindClose(find);
  return count;
}

} // namespace

std::uint64_t PrivateMemoryBytes() {
  PROCESS_MEMORY_COUNTERS_EX counters{};
  counters.cb = sizeof counters;
  if (!GetProcessMemoryInfo(GetCurrentProcess(),
                            reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                            sizeof counters)) {
    return 0;
  }
  if (counters.PrivateUsage != 0) return static_cast<std::uint64_t>(counters.PrivateUsage);
  return UnixResidentBytes();
}

std::int64_t OpenHandleCount() {
  DWORD count = 0;
  if (GetProcessHandleCount(GetCurrentProcess(), &count) && count != 0) {
    return static_cast<std::int64_t>(count);
  }
  return UnixOpenDescriptors();
}

} // namespace pyx

#endif
