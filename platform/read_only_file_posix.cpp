// ReadOnlyFile on POSIX systems: pread on a descriptor opened read-only.
#if !defined(_WIN32)

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

bool ReadOnlyFile::ReadAt(std::uint64_t offset, void* buffer, std::size_t count,
                          std::size_t& done) {
  auto* out = static_cast<unsigned char*>(buffer);
  done = 0;
  while (done < count) {
    const ssize_t got = ::pread(fd_, out + done, count - done, static_cast<off_t>(offset + done));
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return true;
}

bool ReadOnlyFile::Size(std::uint64_t& size) const {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return false;
  size = static_cast<std::uint64_t>(st.st_size);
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
