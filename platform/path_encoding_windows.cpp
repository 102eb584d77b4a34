// Path encoding on Windows: the host's narrow text is in the ANSI code page.
#if defined(_WIN32)

#include <windows.h>

#include <string>

#include "platform/path_encoding.h"
#include "platform/windows_file_access.h"

namespace pyx {

bool NarrowPathToUtf8(std::string_view narrow, std::string& utf8) {
  // ANSI code page to UTF-16, then UTF-16 to UTF-8; each buffer sized by the system's own
  // answer, terminator included.
  std::wstring wide;
  if (!windows::AnsiToWide(narrow, wide)) return false;
  const int u = WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
  if (u <= 0) return false;
  utf8.assign(static_cast<std::size_t>(u), '\0');
  if (WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, utf8.data(), u, nullptr, nullptr) <= 0) {
    return false;
  }
  utf8.resize(static_cast<std::size_t>(u) - 1);
  return true;
}

std::string NativeFilePath(std::string_view narrow) {
  return std::string(narrow);
}

bool EndsInSeparator(std::string_view narrow) {
  // Characters are walked from the start: only there is it known which bytes lead a two-byte
  // character and which follow one. A lead byte with nothing after it counts as a character.
  std::size_t last = 0;
  for (std::size_t i = 0; i < narrow.size();) {
    last = i;
    i += IsDBCSLeadByte(static_cast<BYTE>(narrow[i])) && i + 1 < narrow.size() ? 2 : 1;
  }
  return !narrow.empty() && last == narrow.size() - 1 &&
         (narrow.back() == '\\' || narrow.back() == '/');
}

} // namespace pyx

#endif
