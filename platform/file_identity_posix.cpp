/*
 * Takes the identity from stat, which follows links and opens nothing; the caller's identity is
 * written only on success.
 */
#if !defined(_WIN32)

#include <sys/stat.h>

#include "platform/file_identity.h"

namespace pyx {

bool IdentifyFile(const char* utf8Path, FileIdentity& identity) {
  struct stat st {};
  if (stat(utf8Path, &st) != 0) return false;
  identity.volume = static_cast<std::uint64_t>(st.st_dev);
  identity.file = static_cast<std::uint64_t>(st.st_ino);
  return true;
}

} // namespace pyx

#endif
