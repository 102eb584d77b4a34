#include "bands/band_file_name.h"

#include <cstring>

namespace pyx {

BandFileName::BandFileName(std::string_view sourcePath) : name_(sourcePath.size() + 3) {
  Assign(name_, sourcePath);
}

std::string_view BandFileName::ForDigit(int digit) {
  const std::size_t dot = LastIndex(name_.view(), '.');
  if (dot != 0) {
    const char suffix[4] = {'R', 'T', 'S', static_cast<char>('0' + digit)};
    char* tail = name_.data() + dot; // the position right after the "."
    const std::size_t room = name_.width() - dot;
    const std::size_t n = room < sizeof suffix ? room : sizeof suffix;
    std::memcpy(tail, suffix, n);
    std::memset(tail + n, kBlank, room - n);
  }
  return Trim(name_);
}

} // namespace pyx
