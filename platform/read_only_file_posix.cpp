// ReadOnlyFile on POSIX systems: pread, or read from the descriptor's position, on a descriptor
// opened read-only; fcntl locks.
#if !defined(_WIN32)

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <string>

#include "platform/path_encoding.h"
#include "platform/posix_file_access.h"
#include "platform/read_only_file.h"

namespace pyx {

bool ReadOnlyFile::Open(const char* utf8Path) {
  return Open(utf8Path, ReadPattern::kRandom);
}

bool ReadOnlyFile::Open(const char* utf8Path, ReadPattern pattern) {
  Close();
  fd_ = posix::OpenRegularFileForReading(utf8Path);
  if (fd_ < 0) return false;
#if defined(POSIX_FADV_SEQUENTIAL)
  if (pattern == ReadPattern::kSequential) ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
  return true;
}

namespace {

// Reads up to `count` bytes into `buffer` through `readSome(out, n, before)`, one system read of
// at most n bytes into `out` with `before` bytes already in (its answer as read's or pread's),
// again after an interrupted call. False on an error, `done` then holding the bytes before it.
template <typename ReadSome>
bool ReadLoop(void* buffer, std::size_t count, std::size_t& done, ReadSome readSome) {
  auto* out = static_cast<unsigned char*>(buffer);
  done = 0;
  while (done < count) {
    const ssize_t got = readSome(out + done, count - done, done);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return true;
}

} // namespace

bool ReadOnlyFile::ReadAt(std::uint64_t offset, void* buffer, std::size_t count,
                          std::size_t& done) {
  return ReadLoop(buffer, count, done, [&](void* out, std::size_t n, std::size_t before) {
    return ::pread(fd_, out, n, static_cast<off_t>(offset + before));
  });
}

bool ReadOnlyFile::Read(void* buffer, std::size_t count, std::size_t& done) {
  return ReadLoop(buffer, count, done,
                  [&](void* out, std::size_t n, std::size_t) { return ::read(fd_, out, n); });
}

bool ReadOnlyFile::Seek(std::uint64_t offset) {
  if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) return false;
  return ::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) >= 0;
}

bool ReadOnlyFile::Size(std::uint64_t& size) const {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return false;
  size = static_cast<std::uint64_t>(st.st_size);
  return true;
}

bool ReadOnlyFile::Facts(FileFacts& facts) const {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return false;
  facts.size = static_cast<std::uint64_t>(st.st_size);
  facts.modified = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return true;
}

namespace {

// One fcntl lock request on the range; open-file-description locks first, classic record locks
// on a system that has none.
int LockRequest(int fd, int command, int classicCommand, struct flock& lock) {
  for (;;) {
    if (::fcntl(fd, command, &lock) == 0) return 0;
    if (errno == EINTR) continue;
    if (errno == EINVAL && command != classicCommand) {
      command = classicCommand;
      lock.l_pid = 0;
      continue;
    }
    return errno;
  }
}

struct flock Range(short type, std::uint64_t offset, std::uint64_t length) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = static_cast<off_t>(offset);
  lock.l_len = static_cast<off_t>(length);
  lock.l_pid = 0; // required by open-file-description locks
  return lock;
}

} // namespace

LockAnswer ReadOnlyFile::TryLock(std::uint64_t offset, std::uint64_t length, RangeLock kind) {
  struct flock lock = Range(kind == RangeLock::kShared ? F_RDLCK : F_WRLCK, offset, length);
  const int error = LockRequest(fd_, F_OFD_SETLK, F_SETLK, lock);
  if (error == 0) return LockAnswer::kHeld;
  // A write lock through a descriptor opened for reading is refused with EBADF: the lock is
  // then out of reach, as on a file system without locks.
  if (error == EACCES || error == EAGAIN) return LockAnswer::kBusy;
  return LockAnswer::kUnavailable;
}

void ReadOnlyFile::Unlock(std::uint64_t offset, std::uint64_t length) {
  struct flock lock = Range(F_UNLCK, offset, length);
  LockRequest(fd_, F_OFD_SETLK, F_SETLK, lock);
}

bool ReadOnlyFile::LockedElsewhere(std::uint64_t offset, std::uint64_t length, bool& locked) {
  struct flock lock = Range(F_RDLCK, offset, length);
  if (LockRequest(fd_, F_OFD_GETLK, F_GETLK, lock) != 0) return false;
  locked = lock.l_type != F_UNLCK;
  return true;
}

void ReadOnlyFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool RegularFileExists(const char* utf8Path) {
  struct stat st {};
  return ::stat(utf8Path, &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace pyx

#endif
