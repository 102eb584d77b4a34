// The band stage of a conversion: the band files of a recording in digit order 5, 4, 3, 2, 1
// (bands 1 to 5 for the host), each read record by record with every check on its header, and
// delivered as registration, segment marks and sample blocks.
//
// Host calls for one record:
//   digit 5, r = 0                RegisterSeries; if accepted, PutSamples
//   other digit, r = 0, regular   MarkSegment(b, T, 0, 0), PutSamples
//   other digit, r = 0, boundary  MarkSegment(b, T, 0, F), PutSamples
//   r >= 1, regular               PutSamples
//   r >= 1, boundary              MarkSegment(b, T + r, 0, F), PutSamples
//   band file cannot be opened    MarkSegment(b, T, 0, 0), PutSamples(all-zero block, N, 2)
// (r: the record's position in its file; F: 1 when segmentFlag is non-zero, else 0.)
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "bands/byte_source.h"
#include "bands/registration.h"
#include "bands/sample_arrays.h"
#include "contract/pyx_host.h"
#include "text/fixed_text.h"

namespace pyx {

// Why a band ended. A band ends at its first record that cannot be read whole or fails a check;
// everything before that record has been delivered.
enum class BandEnd {
  kNotRead,             // the stage ended before this band
  kFileMissing,         // the band file cannot be opened: marked and a zero block delivered
  kEndOfFile,           // the file ended cleanly after a whole record (or was empty)
  kShortHeader,         // the file ended inside a record header
  kSequenceMismatch,    // recordIndex is not the record's position (or -1 for a boundary)
  kChannelMismatch,     // channelCount differs from the series' channel count
  kBlockBeyondFile,     // the data block is larger than what remains of the file
  kBlockTooLarge,       // the arrays for the data block cannot be allocated: the stage ends
  kShortBlock,          // the file ended inside a data block
  kReadError,           // the system reported a read error
  kRegistrationRefused, // the host refused the recording at band 1's first record
};
const char* ToString(BandEnd end);

struct BandReport {
  BandEnd end = BandEnd::kNotRead;
  std::int32_t delivered = 0; // records handed to the host
};

struct BandStageReport {
  std::array<BandReport, 5> bands{}; // by band number - 1
  bool registered = false;
  bool refused = false;
  // A sample array could not be allocated: the stage ended there, after the calls the host had
  // already received (the band that ended says where).
  bool outOfMemory = false;
};

// Everything the stage works on, taken explicitly.
struct BandStageContext {
  const PYX_HOST& host;
  SampleArrays& arrays;
  Registration& registration;
  const std::uint8_t* header; // the filled series header, handed to RegisterSeries
  FixedText& outputName;
  ByteSource& source;
};

// Runs the stage for the recording at `sourcePath` with channel count `channels` (N) and start
// second `start` (T). A sample array that cannot be allocated ends the stage, so that the host
// has received a prefix of what the recording would have brought; other failed allocations
// throw std::bad_alloc, before the host call they would have served.
BandStageReport RunBandStage(BandStageContext& context, std::string_view sourcePath,
                             std::int32_t channels, std::int32_t start);

} // namespace pyx
