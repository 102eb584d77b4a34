// The five bands as k7 names them: the host's band number, the file digit, the rate and label
// of the band table handed over at registration, the band code of the archive channel codes, and
// the part of an output file's name that tells the band.
//
//   band  digit  rate      label   band code  output name
//   1     5      15        "15  "  B          15Hz
//   2     4      150       "150 "  H          150Hz
//   3     3      2400      "2400"  F          2400Hz
//   4     2      24000     "24K "  J          24kHz
//   5     1      192000    "192K"  J          192kHz
#pragma once

#include <array>

namespace pyx::k7 {

struct BandInfo {
  int band;
  int digit;
  double rate;
  const char* label;
  char bandCode;
  const char* outputName;
};

inline constexpr std::array<BandInfo, 5> kBands = {{
    {1, 5, 15.0, "15  ", 'B', "15Hz"},
    {2, 4, 150.0, "150 ", 'H', "150Hz"},
    {3, 3, 2400.0, "2400", 'F', "2400Hz"},
    {4, 2, 24000.0, "24K ", 'J', "24kHz"},
    {5, 1, 192000.0, "192K", 'J', "192kHz"},
}};

inline const BandInfo& Band(int band) {
  return kBands[static_cast<std::size_t>(band - 1)];
}

} // namespace pyx::k7
