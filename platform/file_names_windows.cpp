/*
 * Measures and folds names in UTF-16, converting from UTF-8 first. A name that cannot be converted
 * is measured in bytes or returned unfolded, so neither call reports a failure.
 */
#if defined(_WIN32)

#include "platform/file_names.h"
#include "platform/windows_file_access.h"

namespace pyx {

std::size_t FileNameLimit(const char*) {
  return 255; // NTFS, FAT32's long names, exFAT, ReFS alike
}

std::size_t FileNameLength(std::string_view utf8Name) {
  std::wstring wide;
  if (!windows::Utf8ToWide(utf8Name, wide)) return utf8Name.size();
  return wide.size();
}

std::string CaseFoldedName(std::string_view utf8Name) {
  std::wstring wide;
  // The calls below treat a length of zero as an error, so an empty name returns here.
  if (!windows::Utf8ToWide(utf8Name, wide) || wide.empty()) return std::string(utf8Name);
  // Upper case by the invariant table, as the system's file systems compare names.
  std::wstring upper(wide.size(), L'\0');
  if (LCMapStringW(LOCALE_INVARIANT, LCMAP_UPPERCASE, wide.data(), static_cast<int>(wide.size()),
                   upper.data(), static_cast<int>(upper.size())) == 0) {
    return std::string(utf8Name);
  }
  // Upper case can take a different number of UTF-8 bytes, so the size is asked anew; the explicit
  // length keeps a NUL out of it.
  const int n = WideCharToMultiByte(CP_UTF8, 0, upper.data(), static_cast<int>(upper.size()),
                                    nullptr, 0, nullptr, nullptr);
  if (n <= 0) return std::string(utf8Name);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, upper.data(), static_cast<int>(upper.size()), out.data(), n,
                      nullptr, nullptr);
  return out;
}

} // namespace pyx

#endif
