// Process resources, POSIX side: the C heap's bytes in use (glibc's mallinfo2, or under
// AddressSanitizer, whose allocator glibc never sees, the sanitizer's own count) and the entries
// of /proc/self/fd.
#if !defined(_WIN32)

#include <dirent.h>
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
#include <malloc.h>
#endif

#include <cstddef>

#include "platform/process_resources.h"

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's count of the bytes its allocator has handed out and not taken back
// (declared here: gcc ships the runtime without its interface headers).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace pyx {

std::uint64_t HeapBytesInUse() {
#if defined(__SANITIZE_ADDRESS__)
  return static_cast<std::uint64_t>(__sanitizer_get_current_allocated_bytes());
#elif defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 33))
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
