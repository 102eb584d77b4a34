// Path encoding on POSIX systems: the host's narrow text is the file system's, with backslashes
// read as separators.
#if !defined(_WIN32)

#include <algorithm>
#include <string>

#include "platform/path_encoding.h"

namespace pyx {

std::string NativeFilePath(std::string_view narrow) {
  std::string path(narrow);
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

bool NarrowPathToUtf8(std::string_view narrow, std::string& utf8) {
  utf8 = NativeFilePath(narrow);
  return true;
}

bool EndsInSeparator(std::string_view narrow) {
  // UTF-8 never uses the byte of "\" or "/" inside a character of several bytes.
  return !narrow.empty() && (narrow.back() == '\\' || narrow.back() == '/');
}

} // namespace pyx

#endif
