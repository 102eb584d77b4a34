/*
 * Follows links, so a link answers with the time of its target.
 */
#if !defined(_WIN32)

#include <sys/stat.h>

#include "platform/file_times.h"

namespace pyx {

std::int64_t ModificationSeconds(const char* utf8Path) {
  struct stat st {};
  if (stat(utf8Path, &st) != 0) return 0;
  return static_cast<std::int64_t>(st.st_mtime);
}

} // namespace pyx

#endif
