/*
 * Derives band file names by overwriting what follows the last "." in one reused buffer, and
 * recovers the digit by checking a name against that same suffix.
 */
#include "bands/band_file_name.h"

#include <cstring>

#include "bands/band_table.h"

namespace pyx {

BandFileName::BandFileName(std::string_view sourcePath) : name_(sourcePath.size() + 3) {
  Assign(name_, sourcePath);
}

std::string_view BandFileName::ForDigit(int digit) {
  // The suffix contains no ".", so repeated calls find the same position and replace only the
  // previous suffix.
  const std::size_t dot = LastIndex(name_.view(), '.');
  if (dot != 0) {
    const char suffix[4] = {kBandFileSuffix[0], kBandFileSuffix[1], kBandFileSuffix[2],
                            static_cast<char>('0' + digit)};
    char* tail = name_.data() + dot; // the position right after the "."
    const std::size_t room = name_.width() - dot;
    const std::size_t n = room < sizeof suffix ? room : sizeof suffix;
    std::memcpy(tail, suffix, n);
    // Blanks out what is left of a longer extension: "S01.backup" becomes "S01.RTS5", not
    // "S01.RTS5up".
    std::memset(tail + n, kBlank, room - n);
  }
  return Trim(name_);
}

int BandFileDigit(std::string_view bandFileName, SuffixCase match) {
  const std::size_t dot = bandFileName.rfind('.');
  if (dot == std::string_view::npos) return 0;
  const std::string_view tail = bandFileName.substr(dot + 1);
  // Exactly four characters must follow the ".", so "RTS12" gives 0.
  if (tail.size() != kBandFileSuffix.size() + 1) return 0;
  for (std::size_t i = 0; i < kBandFileSuffix.size(); ++i) {
    const char c = tail[i];
    const char upper = match == SuffixCase::kAnyCase && c >= 'a' && c <= 'z'
                           ? static_cast<char>(c - 'a' + 'A')
                           : c;
    if (upper != kBandFileSuffix[i]) return 0;
  }
  // Characters other than digits fall outside the range too: 'A' gives 17, hence 0.
  const int digit = tail.back() - '0';
  return digit >= 1 && digit <= kBandCount ? digit : 0;
}

} // namespace pyx
