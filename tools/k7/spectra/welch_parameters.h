// The parameters of a band's Welch averages, as scipy.signal.welch names them: a periodic Hann
// window of nperseg samples (scipy's get_window("hann", nperseg)), noverlap = nperseg / 2
// (rounded down: 50 % overlap), each Welch segment's mean removed (detrend "constant"), one-sided,
// scaled to a density and averaged by the mean.
//
// The length, where the caller gives none, comes from the band's longest segment of L samples:
// the largest power of two not above min(L / 8, 65536), but at least 256 and never above L (a
// longest segment of fewer than 256 samples gives the largest power of two not above L). Where
// L / 8 decides, the longest segment alone holds at least 15 Welch segments, whatever the band's
// rate; 65536 samples keep one transform small (73 minutes of band 1, a third of a second of
// band 5). A band whose longest segment holds fewer than 16 samples has no spectrum.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pyx::k7 {

inline constexpr std::int64_t kWelchLengthCap = 65536;
inline constexpr std::int64_t kWelchLengthFloor = 256;
inline constexpr std::int64_t kShortestSpectrumSegment = 16;
inline constexpr std::int64_t kWelchLengthLimit = std::int64_t{1} << 24; // of a length given

// nperseg by the rule above for a longest segment of `longest` samples; 0 where it has fewer
// than 16.
std::int64_t WelchSegmentLength(std::int64_t longest);

// The rule in words, for the figures' attributes.
extern const char* const kWelchLengthRule;

struct WelchParameters {
  std::int64_t nperseg = 0;
  std::int64_t noverlap = 0;
  double rate = 0.0; // samples per second

  std::int64_t step() const { return nperseg - noverlap; }
  std::int64_t bins() const { return nperseg / 2 + 1; }
  // Hz between two bins: 1 / (nperseg / rate), as numpy's rfftfreq has it.
  double resolution() const { return 1.0 / (static_cast<double>(nperseg) * (1.0 / rate)); }
};

WelchParameters WelchFor(std::int64_t nperseg, double rate);

// The Welch segments a recording segment of `scans` samples holds: those that start at 0, step,
// 2 step, ... and end within it (scipy's); 0 where it is shorter than one.
std::int64_t WelchSegmentsIn(std::int64_t scans, const WelchParameters& p);

// The periodic Hann window of n samples: 0.5 - 0.5 cos(2 pi i / n).
std::vector<double> HannWindow(std::int64_t n);

// The window's equivalent noise bandwidth in bins, n x sum of w^2 / (sum of w)^2 (1.5 for a long
// Hann window): a line's power is its peak density x resolution x this, where it lies on a bin.
double EquivalentNoiseBins(const std::vector<double>& window);

// What turns the mean of |X|^2 over Welch segments into a one-sided density per Hz: 1 / (rate x
// sum of the window's squares), doubled for every bin but 0 and, for an even nperseg, the last.
std::vector<double> DensityScales(const WelchParameters& p, const std::vector<double>& window);

// The frequency of every bin, k x resolution().
std::vector<double> BinFrequencies(const WelchParameters& p);

} // namespace pyx::k7
