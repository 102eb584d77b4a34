// The five bands as k7 names them: the product's band table (band number, file digit, rate and
// label, bands/band_table.h) with what the archive formats add, the band code of the channel
// codes and the part of an output file's name that tells the band.
//
// clang-format off
//   band  digit  rate      label   band code  output name
//   1     5      15        "15  "  B          15Hz
//   2     4      150       "150 "  H          150Hz
//   3     3      2400      "2400"  F          2400Hz
//   4     2      24000     "24K "  J          24kHz
//   5     1      192000    "192K"  J          192kHz
// clang-format on
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "bands/band_table.h"

namespace pyx::k7 {

struct BandInfo {
  int band;
  int digit;
  double rate;
  std::string_view label;
  char bandCode;
  const char* outputName;
};

constexpr BandInfo MakeBand(int band, char bandCode, const char* outputName) {
  const auto at = static_cast<std::size_t>(band - 1);
  return {
      .band = band,
      .digit = BandDigit(band),
      .rate = kBandRates[at],
      .label = std::string_view(kBandLabels + at * kLabelWidth, kLabelWidth),
      .bandCode = bandCode,
      .outputName = outputName,
  };
}

inline constexpr std::array<BandInfo, kBandCount> kBands = {{
    MakeBand(1, 'B', "15Hz"),
    MakeBand(2, 'H', "150Hz"),
    MakeBand(3, 'F', "2400Hz"),
    MakeBand(4, 'J', "24kHz"),
    MakeBand(5, 'J', "192kHz"),
}};

inline const BandInfo& Band(int band) {
  return kBands[static_cast<std::size_t>(band - 1)];
}

} // namespace pyx::k7
