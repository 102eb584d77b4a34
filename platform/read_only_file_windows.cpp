// ReadOnlyFile on Windows: a disk file opened through the wide API, read at explicit offsets or
// from the file pointer, locked with LockFileEx.
#if defined(_WIN32)

#include <cstdint>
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
  // The conversion comes first because PathForOpening works on UTF-16; if it fails, `out` is left
  // as it was.
  return windows::Utf8ToWide(utf8Path, wide) && windows::PathForOpening(wide, out);
}

} // namespace

bool ReadOnlyFile::Open(const char* utf8Path) {
  return Open(utf8Path, ReadPattern::kRandom);
}

bool ReadOnlyFile::Open(const char* utf8Path, ReadPattern pattern) {
  // A file opened earlier is given up first, so after a failed Open the object holds no file, not
  // the old one.
  Close();
  std::wstring path;
  if (!WidePathForOpening(utf8Path, path)) return false;
  // The pattern is a hint to the system's cache; it changes how the file is read ahead, not which
  // bytes a read returns.
  const DWORD hint =
      pattern == ReadPattern::kSequential ? FILE_FLAG_SEQUENTIAL_SCAN : FILE_FLAG_RANDOM_ACCESS;
  HANDLE h = windows::OpenDiskFileForReading(path, hint);
  if (h == INVALID_HANDLE_VALUE) return false;
  handle_ = h;
  return true;
}

namespace {

// Reads up to `count` bytes into `buffer` through `readSome(out, n, got, before)`, one ReadFile
// of at most n bytes into `out` with `before` bytes already in, in pieces a DWORD counts. The
// end of the file reached at an explicit offset (ERROR_HANDLE_EOF) ends the read as a read of
// nothing does. False on an error, `done` then holding the bytes before it.
template <typename ReadSome>
bool ReadLoop(void* buffer, std::size_t count, std::size_t& done, ReadSome readSome) {
  auto* out = static_cast<unsigned char*>(buffer);
  done = 0;
  while (done < count) {
    // ReadFile takes its count as a DWORD, so a larger size_t would be cut off in the cast. A
    // count of 2.5 GiB goes as reads of 1 GiB, 1 GiB and 0.5 GiB, fewer if the file ends before.
    const std::size_t chunk = count - done < (1u << 30) ? count - done : (1u << 30);
    DWORD got = 0;
    if (!readSome(out + done, static_cast<DWORD>(chunk), got, done)) {
      if (GetLastError() == ERROR_HANDLE_EOF) break;
      return false;
    }
    // A read from the file pointer at the end of the file succeeds with no bytes; without this the
    // loop would not end.
    if (got == 0) break;
    done += got;
  }
  return true;
}

} // namespace

bool ReadOnlyFile::ReadAt(std::uint64_t offset, void* buffer, std::size_t count,
                          std::size_t& done) {
  return ReadLoop(buffer, count, done, [&](void* out, DWORD n, DWORD& got, std::size_t before) {
    const std::uint64_t at = offset + before;
    // The 64-bit position goes in as two halves: 0x100000010 gives Offset 0x10 and OffsetHigh 1.
    // The handle is opened without FILE_FLAG_OVERLAPPED, so ReadFile returns when the read is over
    // and also moves the file pointer. A Read that follows therefore needs a Seek first, unlike
    // after pread.
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(at);
    where.OffsetHigh = static_cast<DWORD>(at >> 32);
    return ReadFile(Handle(handle_), out, n, &got, &where) != 0;
  });
}

bool ReadOnlyFile::Read(void* buffer, std::size_t count, std::size_t& done) {
  return ReadLoop(buffer, count, done, [&](void* out, DWORD n, DWORD& got, std::size_t) {
    return ReadFile(Handle(handle_), out, n, &got, nullptr) != 0;
  });
}

bool ReadOnlyFile::Seek(std::uint64_t offset) {
  // QuadPart is signed: a greater offset would turn negative in the cast.
  if (offset > static_cast<std::uint64_t>(INT64_MAX)) return false;
  LARGE_INTEGER to;
  to.QuadPart = static_cast<LONGLONG>(offset);
  return SetFilePointerEx(Handle(handle_), to, nullptr, FILE_BEGIN) != 0;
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
  // FILE_BASIC_INFO carries no size, hence two queries; `facts` is written after both have
  // succeeded.
  if (!GetFileSizeEx(Handle(handle_), &s) ||
      !GetFileInformationByHandleEx(Handle(handle_), FileBasicInfo, &basic, sizeof basic)) {
    return false;
  }
  facts.size = static_cast<std::uint64_t>(s.QuadPart);
  // Counted in units of 100 ns since 1601, where the POSIX side gives nanoseconds since 1970:
  // compare it with values from the same system.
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
  // Without this flag LockFileEx would wait until the range is free.
  DWORD flags = LOCKFILE_FAIL_IMMEDIATELY;
  if (kind == RangeLock::kExclusive) flags |= LOCKFILE_EXCLUSIVE_LOCK;
  if (LockFileEx(Handle(handle_), flags, 0, static_cast<DWORD>(length),
                 static_cast<DWORD>(length >> 32), &where)) {
    return LockAnswer::kHeld;
  }
  const DWORD error = GetLastError();
  // These two say that the file system offers no locks; another failure, such as a range already
  // locked, counts as busy.
  if (error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION) {
    return LockAnswer::kUnavailable;
  }
  return LockAnswer::kBusy;
}

void ReadOnlyFile::Unlock(std::uint64_t offset, std::uint64_t length) {
  // The system releases a range just as it was locked, so offset and length must be those given to
  // TryLock.
  OVERLAPPED where = At(offset);
  UnlockFileEx(Handle(handle_), 0, static_cast<DWORD>(length), static_cast<DWORD>(length >> 32),
               &where);
}

bool ReadOnlyFile::LockedElsewhere(std::uint64_t offset, std::uint64_t length, bool& locked) {
  // The test takes a shared lock and drops it again, so shared locks of others do not show, and
  // for that moment an exclusive request from elsewhere can fail. When locks are unavailable
  // `locked` stays unset.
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
