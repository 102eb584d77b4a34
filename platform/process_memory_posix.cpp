// Peak process memory, POSIX side: getrusage's ru_maxrss, which Linux counts in KiB.
#if !defined(_WIN32)

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/process_memory.h"

namespace pyx {

std::uint64_t PeakProcessMemoryBytes() {
  struct rusage usage {};
  // A negative value would turn into a huge count in the unsigned cast below.
  if (::getrusage(RUSAGE_SELF, &usage) != 0 || usage.ru_maxrss < 0) return 0;
  return static_cast<std::uint64_t>(usage.ru_maxrss) * 1024u;
}

std::uint64_t PeakPrivateMemoryBytes() {
  std::FILE* status = std::fopen("/proc/self/status", "r");
  if (status == nullptr) return 0;
  std::uint64_t kib = 0;
  char line[256];
  while (std::fgets(line, sizeof line, status) != nullptr) {
    // Both lines are summed: "RssAnon: 1200 kB" and "VmSwap: 300 kB" give 1500 KiB, returned as
    // 1536000 bytes.
    if (std::strncmp(line, "RssAnon:", 8) != 0 && std::strncmp(line, "VmSwap:", 7) != 0) continue;
    // Both accepted prefixes contain the colon, so strchr finds one; strtoull then skips the
    // blanks and stops at the unit.
    const char* digits = std::strchr(line, ':') + 1;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(digits, &end, 10);
    if (end != digits) kib += value;
  }
  std::fclose(status);
  return kib * 1024u;
}

} // namespace pyx

#endif
