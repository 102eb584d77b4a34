// One band of a recording read through k7's run of the plug-in's own converter (RunRecording with
// that band only), its samples written straight into one array of the caller's: the values the
// host receives, or the raw counts of the band file's words, scans x channels (channel index
// fastest, as a record's block holds them). Beside the samples: the band's marks, its segments in
// time as k7 places them, and the converter's report of how the band ended. No Python object is
// touched here, so that the caller can let other threads run while a band is read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tools/k7/recording_inspection.h"

namespace pyx::python {

enum class BandSamples {
  kNone,   // the marks and the report only
  kValues, // float, as the host receives them
  kCounts, // int32, the low 24 bits of each word sign-extended
};

// Storage from malloc, so that an array can own it without a copy.
struct FreeStorage {
  void operator()(void* p) const;
};
using SampleStorage = std::unique_ptr<void, FreeStorage>;

struct BandRead {
  SampleStorage samples;     // scans x channels elements of 4 bytes (null when there are none)
  std::int32_t channels = 0; // of the recording's header
  std::int64_t scans = 0;    // of the delivered records
  bool outOfMemory = false;  // the array could not grow to the band's samples
  k7::Inspection inspection; // the station and header of this read; bands[band - 1] is the band's
};

// The time of every delivered sample of the band, in nanoseconds since 1970-01-01 00:00:00 UTC,
// as k7 places them: sample i of a segment at its start + i / rate, rounded to the nearest
// nanosecond. `scans` elements (null when there are none); nullptr storage and `failed` set where
// it cannot be allocated.
SampleStorage SampleTimes(const k7::BandInspection& band, std::int64_t scans, bool& failed);

// Reads band `band` (1 to 5) of the recording at `narrowPath`, with a converter state of its own;
// with `given`, the converter takes that read of the station row in place of its own. The array
// is allocated once, for as many 4-byte words as the band file holds (an upper bound of its
// samples), and shrunk to the samples delivered at the end.
BandRead ReadBand(const std::string& narrowPath, int band, BandSamples what,
                  const StationReading* given = nullptr);

} // namespace pyx::python
