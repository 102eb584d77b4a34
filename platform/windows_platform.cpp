// Windows side of the platform layer (file access and path encoding). windows.h is included only
// in the platform layer.
#if defined(_WIN32)

#include <windows.h>

#include <string>

#include "platform/band_file.h"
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

bool BandFile::Open(std::string_view narrowPath) {
  Close();
  // The name converts exactly as the database's does (ANSI code page to UTF-16) and opens
  // through the wide API, in its long-path form where it needs one: a band file opens wherever
  // its database does. Others may go on reading or writing the file; a pipe, device or
  // directory in its place cannot be opened.
  std::wstring wide, path;
  if (!windows::AnsiToWide(narrowPath, wide) || !windows::PathForOpening(wide, path)) return false;
  HANDLE h = windows::OpenDiskFileForReading(path, FILE_FLAG_SEQUENTIAL_SCAN);
  if (h == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER size;
  if (!GetFileSizeEx(h, &size)) {
    CloseHandle(h);
    return false;
  }
  handle_ = h;
  size_ = static_cast<std::uint64_t>(size.QuadPart);
  position_ = 0;
  return true;
}

ReadResult BandFile::ReadAtMost(void* buffer, std::size_t count) {
  auto* out = static_cast<unsigned char*>(buffer);
  ReadResult r;
  while (r.bytes < count) {
    const std::size_t chunk = count - r.bytes < (1u << 30) ? count - r.bytes : (1u << 30);
    DWORD got = 0;
    if (!ReadFile(static_cast<HANDLE>(handle_), out + r.bytes, static_cast<DWORD>(chunk), &got,
                  nullptr)) {
      r.error = true;
      return r;
    }
    if (got == 0) break;
    r.bytes += got;
    position_ += got;
  }
  return r;
}

bool BandFile::Seek(std::uint64_t offset) {
  LARGE_INTEGER to;
  to.QuadPart = static_cast<LONGLONG>(offset);
  if (offset > static_cast<std::uint64_t>(INT64_MAX) ||
      !SetFilePointerEx(static_cast<HANDLE>(handle_), to, nullptr, FILE_BEGIN)) {
    return false;
  }
  position_ = offset;
  return true;
}

void BandFile::Close() {
  if (handle_ != nullptr) CloseHandle(static_cast<HANDLE>(handle_));
  handle_ = nullptr;
  size_ = position_ = 0;
}

} // namespace pyx

#endif
