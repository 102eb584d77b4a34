// A recording's start as k7 dates it: the second of its start time text in 64 bits, beside the
// 32-bit second the host receives in the series header. The plug-in keeps the low 32 bits of the
// count, so from 2038-01-19 03:14:08 UTC on the host's second wraps (2040-02-29 23:59:58 reaches
// it as 1904-01-24 17:31:42); k7 dates the recording, its segments and every output from the
// text itself, and shows the host's second as the host receives it.
#pragma once

#include <cstdint>

#include "station/stored_row.h"

namespace pyx::k7 {

struct RecordingStart {
  std::int64_t seconds = 0; // since 1970-01-01 00:00:00, from the start time as stored
  std::int32_t host = 0;    // the header's start second, as the host receives it

  // The time of a second the host received for this recording (a segment mark's T + r, in 32-bit
  // arithmetic): T + r in full.
  std::int64_t Of(std::int32_t hostSeconds) const {
    return seconds + static_cast<std::int64_t>(static_cast<std::uint32_t>(hostSeconds) -
                                               static_cast<std::uint32_t>(host));
  }
  // A second the host received stands for another time: it wrapped.
  bool Wrapped(std::int32_t hostSeconds) const { return Of(hostSeconds) != hostSeconds; }
};

// The start of the recording whose stored station row is `row` and whose header holds the start
// second `host`. The start time column is read as the converter reads it (a text or blob to its
// first NUL, an integer's decimal digits, NULL as an empty text), by the converter's own
// arithmetic in full. Where that gives no date of the years 1 to 9999 (a blank text reads the year
// 0, a text that is no time none; a real is taken as the header holds it too), or one whose low
// 32 bits are not the header's, the recording starts at the header's second.
RecordingStart StartOfRecording(const StoredRow& row, std::int32_t host);

} // namespace pyx::k7
