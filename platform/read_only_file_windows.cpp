// ReadOnlyFile on Windows: a disk file opened through the wide API, read at explicit offsets.
#if defined(_WIN32)

#include <string>

#include "platform/read_only_file.h"
#include "platform/windows_file_access.h"

namespace pyx {

namespace {

HANDLE Handle(void* h) {
  return static_cast<HANDLE>(h);
}

bool WidePathForOpening(const char* utf8Path, std::wstring& out) {
  std::wstring wide;
  return windows::Utf8ToWide(utf8Path, wide) && windows::PathForOpening(wide, out);
}

} // namespace

bool ReadOnlyFile::Open(const char* utf8Path) {
  return Open(utf8Path, ReadPattern::kRandom);
}

bool ReadOnlyFile::Open(const char* utf8Path, ReadPattern pattern) {
  Close();
  std::wstring path;
  if (!WidePathForOpening(utf8Path, path)) return false;
  const DWORD hint =
      pattern == ReadPattern::kSequential ? FILE_FLAG_SEQUENTIAL_SCAN : FILE_FLAG_RANDOM_ACCESS;
  HANDLE h = windows::OpenDiskFileForReading(path, hint);
  if (h == INVALID_HANDLE_VALUE) return false;
  handle_ = h;
  return true;
}

bool ReadOnlyFile::ReadAt(std::uint64_t offset, void* buffer, std::size_t count,
                          std::size_t& done) {
  auto* out = static_cast<unsigned char*>(buffer);
  done = 0;
  while (done < count) {
    const std::uint64_t at = offset + done;
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(at);
    where.OffsetHigh = static_cast<DWORD>(at >> 32);
    const std::size_t chunk = count - done < (1u << 30) ? count - done : (1u << 30);
    DWORD got = 0;
    if (!ReadFile(Handle(handle_), out + done, static_cast<DWORD>(chunk), &got, &where)) {
      if (GetLastError() == ERROR_HANDLE_EOF) break;
      return false;
    }
    if (got == 0) break;
    done += got;
  }
  return true;
}

bool ReadOnlyFile::Size(std::uint64_t& size) const {
  LARGE_INTEGER s;
  if (!GetFileSizeEx(Handle(handle_), &s)) return false;
  size = static_cast<std::uint64_t>(s.QuadPart);
  return true;
}

void ReadOnlyFile::Close() {
  if (handle_ != nullptr) CloseHandle(Handle(handle_));
  handle_ = nullptr;
}

bool RegularFileExists(const char* utf8Path) {
  std::wstring path;
  return WidePathForOpening(utf8Path, path) && windows::HasFileAttributes(path);
}

} // namespace pyx

#endif
