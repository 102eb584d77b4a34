/*
 * Works on the UTF-8 bytes directly; only the name limit is asked of the system.
 */
#if !defined(_WIN32)

#include <unistd.h>

#include "platform/file_names.h"

namespace pyx {

std::size_t FileNameLimit(const char* utf8Folder) {
  const long limit = pathconf(utf8Folder, _PC_NAME_MAX);
  return limit > 0 ? static_cast<std::size_t>(limit) : 255;
}

std::size_t FileNameLength(std::string_view utf8Name) {
  return utf8Name.size();
}

std::string CaseFoldedName(std::string_view utf8Name) {
  std::string out(utf8Name);
  for (char& c : out) {
    // Bytes of a multi-byte character never fall in this range, so "é" stays as it is.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

} // namespace pyx

#endif
