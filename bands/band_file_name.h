// The names of a recording's band files: the recording path with everything after its last "."
// (searched over the whole path, folder included) replaced by "RTS" and the band digit. A path
// without "." names the recording file itself for every band. BandFileDigit reads the digit back.
#pragma once

#include <string_view>

#include "text/fixed_text.h"

namespace pyx {

inline constexpr std::string_view kBandFileSuffix = "RTS"; // and the digit

class BandFileName {
public:
  // Takes the whole source path, trailing blanks included; three more positions for the suffix.
  explicit BandFileName(std::string_view sourcePath);

  // Edits the name in place for band digit `digit` (5 to 1) and answers it without trailing
  // blanks, as it goes to the file system.
  std::string_view ForDigit(int digit);

private:
  FixedText name_;
};

// How the suffix of a band file's name is matched: as ForDigit writes it, or in any case of its
// letters, as a file system that does not tell case apart finds the file ("S01.rts1").
enum class SuffixCase { kExact, kAnyCase };

// The band digit (1 to 5) of a band file's name as ForDigit answers it: the "RTS" and digit that
// follow the name's last "."; 0 for a name with none (a path without ".").
int BandFileDigit(std::string_view bandFileName, SuffixCase match = SuffixCase::kExact);

} // namespace pyx
