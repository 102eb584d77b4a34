// The band stage of a conversion: the band files of a recording in digit order 5, 4, 3, 2, 1
// (bands 1 to 5 for the host), each read record by record with every check on its header, and
// delivered as registration, segment marks and sample blocks. The bytes come through a read-ahead
// buffer (bands/read_ahead.h) with the outcome of reading each header and each block exactly; a
// block is converted straight from the buffer when it lies there whole, and otherwise from
// RawBlock, which takes it.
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

#include "bands/band_end.h"
#include "bands/byte_source.h"
#include "bands/read_ahead.h"
#include "bands/registration.h"
#include "bands/sample_arrays.h"
#include "contract/pyx_host.h"
#include "text/fixed_text.h"

namespace pyx {

// How one band went, and where and why it ended. For a band file that was opened: the record at
// which it ended (its number and the offset of its header), and the values of the check that
// ended it:
//   kSequenceMismatch  found recordIndex, expected the record's position (or -1 for a boundary)
//   kChannelMismatch   found channelCount, expected the series' channel count N
//   kBlockBeyondFile   found the block's byte count, expected the bytes left in the file
//   kShortHeader       found the header bytes present, expected 64
//   kShortBlock        found the block bytes present, expected the block's byte count
//   otherwise 0 and 0.
struct BandReport {
  BandEnd end = BandEnd::kNotRead;
  std::int32_t delivered = 0;  // records handed to the host
  std::int64_t endRecord = 0;  // 1-based number of the record the band ended at (delivered + 1);
                               // 0 when no band file was read
  std::uint64_t endOffset = 0; // byte offset of that record's header in the band file
  std::int64_t found = 0;      // the value the ending check found ...
  std::int64_t expected = 0;   // ... and the one it expected
  std::uint64_t fileSize = 0;  // the band file's size when opened; 0 when it was not opened
  std::uint64_t consumed = 0;  // bytes of the records delivered: where the next record starts
};

struct BandStageReport {
  std::array<BandReport, 5> bands{}; // by band number - 1
  bool registered = false;
  bool refused = false;
  // A sample array could not be allocated: the band ended there (its report says where) and the
  // stage went on with the next band, as after any other band end.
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
  ReadAheadBuffer& readAhead; // kept between recordings; unheld or unavailable: exact reads
};

// Runs the stage for the recording at `sourcePath` with channel count `channels` (N) and start
// second `start` (T). A sample array that cannot be allocated ends its band, as any failed check
// does; other failed allocations throw std::bad_alloc, before the host call they would have
// served.
BandStageReport RunBandStage(BandStageContext& context, std::string_view sourcePath,
                             std::int32_t channels, std::int32_t start);

} // namespace pyx
