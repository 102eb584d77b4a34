// The records of a miniSEED file read back through libmseed, header by header (no sample is
// decoded): the stream and the time span of each, as an export asks of an SDS day file that is
// there already before it replaces it. The file is opened only when it is a regular file
// (platform/read_only_file.h), so that a FIFO or a device in its place never blocks the run, and
// nothing is ever written to it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/k7/export/formats/channel_codes.h"

namespace pyx::k7 {

struct MiniSeedRecordSpan {
  StreamCodes codes;
  std::int64_t first = 0; // the first sample's time, microseconds since 1970-01-01 00:00:00 UTC
  std::int64_t last = 0;  // the last sample's
  double rate = 0.0;      // samples per second; 0 for a record without samples
};

// Calls `visit` with every record of the file at `path`, in order. False, with `problem` set,
// when the file cannot be read or holds anything but whole miniSEED records ("not a miniSEED
// record at byte 8192", "a record cut short at byte 4096"); the records before are visited.
bool ReadMiniSeedRecords(const std::string& path,
                         const std::function<void(const MiniSeedRecordSpan&)>& visit,
                         std::string& problem);

// Before any worker thread reads a record: libmseed's first reading done (it takes settings from
// the environment then, once per process), and libmseed's own messages kept off standard error,
// where k7 says in one line of its own what it found. `record` is one to read (the one
// PrepareMiniSeedPacking packed).
void PrepareMiniSeedReading(std::vector<char> record);

} // namespace pyx::k7
