// A band's samples cut into stretches for measuring apart: each stretch lies within one recording
// segment and holds the Welch segments that start in it, whole, so consecutive stretches overlap
// by the Welch overlap (noverlap scans); the health counts each scan once, in the stretch that
// starts before it and is not overlapped by the next (its `own` scans).
//
// A stretch holds `welchSegments` = max(1, 65536 / step) Welch segments, so about 65,536 scans
// whatever the Welch length (a length of more than 131,072 samples, given by a caller, makes a
// stretch of one Welch segment); a band without a spectrum is cut every 65,536 scans. A segment's
// last stretch holds what is left, its Welch segments those that end within it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tools/k7/spectra/welch_parameters.h"

namespace pyx::k7 {

inline constexpr std::int64_t kStretchScans = 65536;

struct BandStretch {
  std::size_t sequence = 0;        // 0, 1, ... in the band
  std::size_t segment = 0;         // the recording segment's index in the band, 0 the first
  std::int64_t first = 0;          // scans after the segment's start
  std::int64_t scans = 0;          // held
  std::int64_t own = 0;            // counted by the health: the first `own` scans
  std::int64_t welchSegments = 0;  // starting at 0, step, ... and ending within the stretch
  std::vector<std::int32_t> words; // the band file's words, scans x channels interleaved
  std::vector<float> values;       // the host's values, likewise
};

// Where a band's stretches are cut, for its Welch parameters (nperseg 0: no spectrum).
struct StretchCut {
  std::int64_t step = kStretchScans; // scans from one stretch's start to the next's
  std::int64_t overlap = 0;          // scans a full stretch shares with the next
  std::int64_t welchSegments = 0;    // of a full stretch

  std::int64_t capacity() const { return step + overlap; }
};

StretchCut StretchCutFor(const WelchParameters& welch);

} // namespace pyx::k7
