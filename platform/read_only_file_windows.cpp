// ReadOnlyFile on Windows: a disk file opened through the wide API, read at explicit offsets,
// locked with LockFileEx.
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

bool ReadOnlyFile::Facts(FileFacts& facts) const {
  FILE_BASIC_INFO basic;
  LARGE_INTEGER s;
  if (!GetFileSizeEx(Handle(handle_), &s) ||
      !GetFileInformationByHandleEx(Handle(handle_), FileBasicInfo, &basic, sizeof basic)) {
    return false;
  }
  facts.size = static_cast<std::uint64_t>(s.QuadPart);
  facts.modified = basic.LastWriteTime.QuadPart;
  return true;
}

namespace {

OVERLAPPED At(std::uint64_t offset) {
  OVERLAPPED where{};
  where.Offset = static_cast<DWORD>(offset);
  where.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return where;
}

} // namespace

LockAnswer ReadOnlyFile::TryLock(std::uint64_t offset, std::uint64_t length, RangeLock kind) {
  OVERLAPPED where = At(offset);
  DWORD flags = LOCKFILE_FAIL_IMMEDIATELY;
  if (kind == RangeLock::kExclusive) flags |= LOCKFILE_EXCLUSIVE_LOCK;
  if (LockFileEx(Handle(handle_), flags, 0, static_cast<DWORD>(length),
                 static_cast<DWORD>(length >> 32), &where)) {
    return LockAnswer::kHeld;
  }
  const DWORD error = GetLastError();
  if (error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION) {
    return LockAnswer::kUnavailable;
  }
  return LockAnswer::kBusy;
}

void ReadOnlyFile::Unlock(std::uint64_t offset, std::uint64_t length) {
  OVERLAPPED where = At(offset);
  UnlockFileEx(Handle(handle_), 0, static_cast<DWORD>(length), static_cast<DWORD>(length >> 32),
               &where);
}

bool ReadOnlyFile::LockedElsewhere(std::uint64_t offset, std::uint64_t length, bool& locked) {
  switch (TryLock(offset, length, RangeLock::kShared)) {
  case LockAnswer::kHeld:
    Unlock(offset, length);
    locked = false;
    return true;
  case LockAnswer::kBusy:
    locked = true;
    return true;
  case LockAnswer::kUnavailable:
    break;
  }
  return false;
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
