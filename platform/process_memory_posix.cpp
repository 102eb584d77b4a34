// Peak process memory, POSIX side: getrusage's ru_maxrss, which Linux counts in KiB.
#if !defined(_WIN32)

#include <sys/resource.h>

#include "platform/process_memory.h"

namespace pyx {

std::uint64_t PeakProcessMemoryBytes() {
  struct rusage usage {};
  if (::getrusage(RUSAGE_SELF, &usage) != 0 || usage.ru_maxrss < 0) return 0;
  return static_cast<std::uint64_t>(usage.ru_maxrss) * 1024u;
}

} // namespace pyx

#endif
