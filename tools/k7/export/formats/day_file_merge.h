// A recording's records of an SDS day file merged with the day file that is there already. A day
// file holds every record of its stream and day, from every recording, in time order: the records
// there and the recording's are taken in turn by their start times (each side in its own order;
// of two that start at the same time the one there first), and are kept as they are, byte for
// byte. Records there before the run that are the recording's own (of one of its streams, its
// samples within the times its segments cover: the same recording exported before, whatever the
// selection then) make it one already in the archive: refused, or with --overwrite left out of
// the merge, so that the recording's records replace them. Records of another recording that
// overlap the recording's are kept beside them, and said so. The day file is read once, through
// libmseed (mseed_reader.h), and only the merged file under its temporary name is written.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/k7/export/formats/channel_codes.h"
#include "tools/k7/export/formats/mseed_reader.h"
#include "tools/k7/output/output_claims.h"
#include "tools/k7/output/output_files.h"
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

struct DayFileMerge {
  std::string there;                      // the day file there already
  const RecordOrigins* origins = nullptr; // who wrote its records (this run committed it); null:
                                          // every record is of the archive before the run
  std::string added;                      // the recording's records of the stream and day
  std::uint32_t adder = 0;                // the recording's number in the run (OutputClaims)
  const BandCoverage* own = nullptr;      // the recording's band
  bool replaceOwn = false;                // --overwrite: its records before the run go
};

// Records of another writer that overlap the recording's, from the first overlapping sample to
// the last.
struct DayFileOverlap {
  std::uint32_t origin = 0; // 0: the archive before the run
  StreamCodes codes;
  std::int64_t first = 0;
  std::int64_t last = 0;
};

struct DayFileMergeResult {
  // Why the day file cannot be merged ("cannot be read as miniSEED (no whole miniSEED record at
  // byte 0)"); empty when it can.
  std::string problem;
  // (without replaceOwn) The recording's own records before the run, the first and the span of
  // its stream's: the recording is already in the archive.
  std::optional<MiniSeedRecordSpan> alreadyThere;
  std::vector<DayFileOverlap> overlaps;
  RecordOrigins origins; // of the merged file's records
};

// Writes the merge into `into`; false when `problem` or `alreadyThere` is set (what `into` holds
// then is of no use).
bool MergeDayFile(const DayFileMerge& merge, OutputFile& into, DayFileMergeResult& result);

// "2019-05-12 10:30:02.933333 UTC" of a time in microseconds.
std::string MicrosText(std::int64_t micros);

// "XX.101.01.BQ1".
std::string StreamName(const StreamCodes& c);

} // namespace pyx::k7
