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
#include <new>
#include <string>
#include <vector>

#include "tools/k7/run/recording_inspection.h"

namespace pyx::python {

enum class BandSamples {
  kNone,   // the marks and the report only
  kValues, // float, as the host receives them
  kCounts, // int32, the low 24 bits of each word sign-extended
};

// What the samples of a band are called in the line of an array that could not be allocated.
const char* SamplesName(BandSamples what);

// An array of a band that could not be allocated, with the line that says how many bytes it
// needed: "band 5 needs 41,925,760 bytes for its values: out of memory".
class ArrayOutOfMemory : public std::bad_alloc {
public:
  ArrayOutOfMemory(int band, const char* contents, std::uint64_t bytes);
  const char* what() const noexcept override { return line_.c_str(); }

private:
  std::string line_;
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
  // Where the array could not be allocated for the band's samples (the read then ended): the
  // bytes it needed at that point (the band file's bound at first, more where the file grew
  // past it); 0 where it could.
  std::uint64_t arrayBytesDenied = 0;
  k7::Inspection inspection; // the station and header of this read; bands[band - 1] is the band's
};

// The time of every delivered sample of the band, in nanoseconds since 1970-01-01 00:00:00 UTC,
// as k7 places them: sample i of a segment at its start + i / rate, rounded to the nearest
// nanosecond. `scans` elements (null when there are none); throws ArrayOutOfMemory where they
// cannot be allocated.
SampleStorage SampleTimes(const k7::BandInspection& band, std::int64_t scans);

// Reads band `band` (1 to 5) of the recording at `narrowPath`, with a converter state of its own;
// with `given`, the converter takes that read of the station row in place of its own. The array
// is allocated once, for as many 4-byte words as the band file holds (an upper bound of its
// samples), and shrunk to the samples delivered at the end.
BandRead ReadBand(const std::string& narrowPath, int band, BandSamples what,
                  const StationReading* given = nullptr);

} // namespace pyx::python
