// POSIX side of the platform layer, for the native build that runs the tests and benchmarks.
#if !defined(_WIN32)

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <string>

#include "platform/band_file.h"
#include "platform/path_encoding.h"
#include "platform/posix_file_access.h"

namespace pyx {

std::string NativeFilePath(std::string_view narrow) {
  std::string path(narrow);
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

bool NarrowPathToUtf8(std::string_view narrow, std::string& utf8) {
  utf8 = NativeFilePath(narrow);
  return true;
}

bool EndsInSeparator(std::string_view narrow) {
  // UTF-8 never uses the byte of "\" or "/" inside a character of several bytes.
  return !narrow.empty() && (narrow.back() == '\\' || narrow.back() == '/');
}

bool BandFile::Open(std::string_view narrowPath) {
  Close();
  const std::string path = NativeFilePath(narrowPath);
  // A FIFO, device, socket or directory in a band file's place cannot be opened.
  const int fd = posix::OpenRegularFileForReading(path.c_str());
  if (fd < 0) return false;
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    ::close(fd);
    return false;
  }
#if defined(POSIX_FADV_SEQUENTIAL)
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
  fd_ = fd;
  size_ = static_cast<std::uint64_t>(st.st_size);
  position_ = 0;
  return true;
}

ReadResult BandFile::ReadAtMost(void* buffer, std::size_t count) {
  auto* out = static_cast<unsigned char*>(buffer);
  ReadResult r;
  while (r.bytes < count) {
    const ssize_t got = ::read(fd_, out + r.bytes, count - r.bytes);
    if (got < 0) {
      if (errno == EINTR) continue;
      r.error = true;
      return r;
    }
    if (got == 0) break;
    r.bytes += static_cast<std::size_t>(got);
    position_ += static_cast<std::uint64_t>(got);
  }
  return r;
}

bool BandFile::Seek(std::uint64_t offset) {
  if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) return false;
  if (::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) return false;
  position_ = offset;
  return true;
}

void BandFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  size_ = position_ = 0;
}

} // namespace pyx

#endif
