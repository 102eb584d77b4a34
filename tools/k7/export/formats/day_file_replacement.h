// Whether an SDS day file that is there already may be replaced by a recording's export with
// --overwrite. A day file holds a stream's day, and two recordings of one station on one day meet
// in it; until day files are merged, --overwrite never removes another recording's records: a
// day file is replaced only when every record in it is one of this recording's own, read back
// through libmseed (tools/k7/mseed_reader.h): of one of the band's streams, its samples within
// the times the band's segments cover. So an export of the same recording again replaces its day
// files, and one of another recording of the day keeps nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/k7/export/formats/channel_codes.h"
#include "tools/k7/run/band_segments.h"

namespace pyx::k7 {

// What one band of a recording covers: its streams, and the times of its samples as spans from a
// first to a last sample (microseconds since 1970-01-01 UTC), apart and in order.
struct BandCoverage {
  std::vector<StreamCodes> streams;
  std::int64_t rate = 1;
  struct Span {
    std::int64_t first = 0;
    std::int64_t last = 0;
  };
  std::vector<Span> spans;
};

// The band's coverage from its segments (their starts moved by `offset` seconds, the clock
// offset of the export), whatever part of them a selection writes.
BandCoverage CoverageOf(std::vector<StreamCodes> streams, const std::vector<BandSegment>& segments,
                        std::int64_t rate, std::int64_t offset);

// Why the day file at `path` is not the band's own to replace, in words that follow its name
// ("holds records of another recording (XX.101.01.BQ1 from 2019-05-12 10:30:00 UTC to
// 2019-05-12 10:30:02.933333 UTC)", "is not miniSEED: no whole miniSEED record at byte 0");
// empty when every record in it is one of the band's.
std::string ForeignDayFile(const std::string& path, const BandCoverage& own);

} // namespace pyx::k7
