// BandFile: a ReadOnlyFile read front to back, with its size when opened and the bytes left.
#include "platform/band_file.h"

#include <string>

#include "platform/path_encoding.h"

namespace pyx {

bool BandFile::Open(std::string_view narrowPath) {
  Close();
  // The name converts exactly as the database's does, so a band file opens wherever its
  // database does. Others may go on reading or writing the file.
  std::string utf8;
  std::uint64_t size = 0;
  if (!NarrowPathToUtf8(narrowPath, utf8) || !file_.Open(utf8.c_str(), ReadPattern::kSequential) ||
      !file_.Size(size)) {
    file_.Close();
    return false;
  }
  size_ = size;
  position_ = 0;
  return true;
}

ReadResult BandFile::ReadAtMost(void* buffer, std::size_t count) {
  ReadResult r;
  r.error = !file_.Read(buffer, count, r.bytes);
  position_ += r.bytes;
  return r;
}

bool BandFile::Seek(std::uint64_t offset) {
  if (!file_.Seek(offset)) return false;
  position_ = offset;
  return true;
}

void BandFile::Close() {
  file_.Close();
  size_ = position_ = 0;
}

} // namespace pyx
