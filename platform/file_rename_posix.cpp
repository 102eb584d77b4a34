#if !defined(_WIN32)

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/file_rename.h"

namespace pyx {

bool MoveIntoPlace(const char* utf8From, const char* utf8To, bool replace, std::string& error) {
  if (replace) {
    if (rename(utf8From, utf8To) == 0) return true;
    error = std::strerror(errno);
    return false;
  }
#if defined(RENAME_NOREPLACE)
  if (renameat2(AT_FDCWD, utf8From, AT_FDCWD, utf8To, RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) {
    error = std::strerror(errno);
    return false;
  }
#endif
  // A file system without that move: a second name made (which fails where one exists), then the
  // temporary one removed.
  if (link(utf8From, utf8To) != 0) {
    error = std::strerror(errno);
    return false;
  }
  unlink(utf8From);
  return true;
}

} // namespace pyx

#endif
