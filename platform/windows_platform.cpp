// Windows side of the platform layer (file access and path encoding). windows.h is included only
// in the platform layer.
#if defined(_WIN32)

#include <windows.h>

#include <string>

#include "platform/band_file.h"
#include "platform/path_encoding.h"

namespace pyx {

bool NarrowPathToUtf8(std::string_view narrow, std::string& utf8) {
  // ANSI code page to UTF-16, then UTF-16 to UTF-8; each buffer sized by the system's own
  // answer, terminator included.
  const std::string source(narrow);
  const int w = MultiByteToWideChar(CP_ACP, 0, source.c_str(), -1, nullptr, 0);
  if (w <= 0) return false;
  std::wstring wide(static_cast<std::size_t>(w), L'\0');
  if (MultiByteToWideChar(CP_ACP, 0, source.c_str(), -1, wide.data(), w) <= 0) return false;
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

bool BandFile::Open(std::string_view narrowPath) {
  Close();
  const std::string path(narrowPath);
  // Others may go on reading or writing the file, as with the C runtime's read-only open.
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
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

bool BandFile::IsOpen() const {
  return handle_ != nullptr;
}

ReadStatus BandFile::ReadExact(void* buffer, std::size_t count) {
  const ReadResult r = ReadAtMost(buffer, count);
  if (r.error) return ReadStatus::kError;
  if (r.bytes == count) return ReadStatus::kOk;
  return r.bytes == 0 ? ReadStatus::kEnd : ReadStatus::kShort;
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
