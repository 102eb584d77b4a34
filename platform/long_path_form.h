// The form in which a full Windows path reaches the wide file functions at any length. An
// ordinary path stops at MAX_PATH (260 UTF-16 units, the terminating NUL included); past that
// only the long-path form opens:
//
//   full path                     long-path form
//   X:\dir\name                   \\?\X:\dir\name
//   \\server\share\dir\name       \\?\UNC\server\share\dir\name
//   \\?\... or \\.\... (already)  unchanged
//
// The long-path form skips the system's normalisation of the path, so it is only ever made from
// a full path that the system has already normalised (GetFullPathNameW). Pure text: it is the
// same on every system, which lets the native tests check it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace pyx {

inline constexpr std::size_t kMaxOrdinaryPath = 259; // MAX_PATH less the terminating NUL

inline bool IsVerbatimOrDevicePath(std::wstring_view path) {
  return path.size() >= 4 && path[0] == L'\\' && path[1] == L'\\' &&
         (path[2] == L'?' || path[2] == L'.') && path[3] == L'\\';
}

// `fullPath` as the wide file functions take it: unchanged while it is short enough or already
// in a verbatim form, else in its long-path form. A path that is neither a drive path nor a UNC
// path with backslashes (not a full path as the system makes them) stays as it is.
inline std::wstring LongPathForm(std::wstring_view fullPath) {
  if (fullPath.size() <= kMaxOrdinaryPath || IsVerbatimOrDevicePath(fullPath)) {
    return std::wstring(fullPath);
  }
  const bool unc = fullPath.size() > 2 && fullPath[0] == L'\\' && fullPath[1] == L'\\';
  if (unc) return L"\\\\?\\UNC\\" + std::wstring(fullPath.substr(2));
  const bool drive = fullPath.size() > 2 && fullPath[1] == L':' && fullPath[2] == L'\\';
  if (drive) return L"\\\\?\\" + std::wstring(fullPath);
  return std::wstring(fullPath);
}

} // namespace pyx
