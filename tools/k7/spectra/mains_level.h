// How far the mains stand out of a channel's density: at 50 Hz and 60 Hz and their harmonics up
// to the fifth (100, 150, ... 250 Hz; 120, ... 300 Hz), each where its neighbourhood lies below
// the band's Nyquist frequency. The level at a frequency f is the largest density of the bin
// nearest f and the two beside it (a line between two bins, or one that wanders a little, falls
// there), divided by the median density of its neighbourhood, the bins 3 to 12 away from the
// nearest on either side (20 bins): about 1 where the channel holds no line at f, the line's
// power over the background where it does.
#pragma once

#include <vector>

#include "tools/k7/spectra/welch_parameters.h"

namespace pyx::k7 {

inline constexpr int kMainsHarmonics = 5;
inline constexpr int kMainsPeakBins = 1;          // either side of the nearest bin
inline constexpr int kMainsNeighbourhoodFrom = 3; // bins away from the nearest
inline constexpr int kMainsNeighbourhoodTo = 12;

struct MainsLevel {
  double frequency = 0.0; // Hz
  double level = 0.0;     // the peak's density over the neighbourhood's median
};

// The levels of one density (per bin, as WelchSetup gives it), by rising frequency; none where
// the bins are too coarse or too few. A level whose bins hold NaN is NaN.
std::vector<MainsLevel> MainsLevels(const std::vector<double>& density, const WelchParameters& p);

} // namespace pyx::k7
