// Process resources, POSIX side: the C heap's bytes in use (glibc's mallinfo2) and the entries
// of /proc/self/fd.
#if !defined(_WIN32)

#include <dirent.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "platform/process_resources.h"

namespace pyx {

std::uint64_t PrivateMemoryBytes() {
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 33))
  const struct mallinfo2 info = mallinfo2();
  return static_cast<std::uint64_t>(info.uordblks) + static_cast<std::uint64_t>(info.hblkhd);
#else
  return 0;
#endif
}

std::int64_t OpenHandleCount() {
  DIR* fds = ::opendir("/proc/self/fd");
  if (fds == nullptr) return -1;
  std::int64_t count = 0;
  while (const dirent* e = ::readdir(fds)) {
    if (e->d_name[0] != '.') ++count;
  }
  ::closedir(fds);
  return count - 1; // the descriptor of the listing itself
}

} // namespace pyx

#endif
