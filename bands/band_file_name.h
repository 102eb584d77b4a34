// The names of a recording's band files: the recording path with everything after its last "."
// (searched over the whole path, folder included) replaced by "RTS" and the band digit. A path
// without "." names the recording file itself for every band.
#pragma once

#include <string_view>

#include "text/fixed_text.h"

namespace pyx {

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

} // namespace pyx
