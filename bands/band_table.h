// The band table: the five sampling bands of a recording in the order the host knows them, the
// digit that names each band's file, and the rate and label the host is given with the
// registration. Band files are read in band order, from digit 5 down to digit 1.
//
// clang-format off
//   band  file digit  rate      label
//   1     5           15.0      "15  "
//   2     4           150.0     "150 "
//   3     3           2400.0    "2400"
//   4     2           24000.0   "24K "
//   5     1           192000.0  "192K"
// clang-format on
#pragma once

#include <array>
#include <cstddef>

namespace pyx {

inline constexpr int kBandCount = 5;
inline constexpr std::size_t kLabelWidth = 4;

inline constexpr std::array<double, kBandCount> kBandRates = {15.0, 150.0, 2400.0, 24000.0,
                                                              192000.0};
// The labels side by side, blank-padded to kLabelWidth; the terminating NUL is not handed over.
inline constexpr char kBandLabels[] = "15  150 240024K 192K";
static_assert(sizeof(kBandLabels) - 1 == kBandCount * kLabelWidth);

// The band number (1 to 5) of the band file with digit `digit` (5 to 1).
constexpr int BandNumber(int digit) {
  return kBandCount + 1 - digit;
}

// The digit (5 to 1) of the file of band `band` (1 to 5).
constexpr int BandDigit(int band) {
  return kBandCount + 1 - band;
}

static_assert(BandNumber(5) == 1 && BandNumber(1) == 5 && BandDigit(BandNumber(3)) == 3);

} // namespace pyx
