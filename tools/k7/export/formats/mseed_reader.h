// The records of a miniSEED file read back through libmseed, header by header (no sample is
// decoded): the stream, the time span and the bytes of each, as an export asks of an SDS day file
// that is there already before it merges its records into it. The file is opened only when it is
// a regular file (platform/read_only_file.h), so that a FIFO or a device in its place never blocks
// the run, and nothing is ever written to it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/read_only_file.h"
#include "tools/k7/export/formats/channel_codes.h"

struct MSRecord_s;

namespace pyx::k7 {

struct MiniSeedRecordSpan {
  StreamCodes codes;
  std::int64_t first = 0; // the first sample's time, microseconds since 1970-01-01 00:00:00 UTC
  std::int64_t last = 0;  // the last sample's
  double rate = 0.0;      // samples per second; 0 for a record without samples
};

// A miniSEED file's records, one at a time, front to back.
class MiniSeedRecordReader {
public:
  MiniSeedRecordReader() = default;
  MiniSeedRecordReader(const MiniSeedRecordReader&) = delete;
  MiniSeedRecordReader& operator=(const MiniSeedRecordReader&) = delete;
  ~MiniSeedRecordReader();

  // False, with problem() set, when `path` is not a regular file that can be read.
  bool Open(const std::string& path);
  // The next record, its span() and bytes() valid until the next call; false at the file's end
  // and where the file holds anything but whole miniSEED records from there (problem() set:
  // "no whole miniSEED record at byte 8192", "cannot be read at byte 4096").
  bool Next();
  const MiniSeedRecordSpan& span() const { return span_; }
  const char* bytes() const { return buffer_.data() + at_; }
  std::size_t length() const { return length_; }
  // Why the file cannot be read to its end as miniSEED; empty while it can.
  const std::string& problem() const { return problem_; }

private:
  ReadOnlyFile file_;
  std::vector<char> buffer_;
  std::size_t have_ = 0;     // bytes in the buffer
  std::size_t at_ = 0;       // where the current record starts in it
  std::size_t length_ = 0;   // the current record's length
  std::uint64_t origin_ = 0; // the file offset of the buffer's first byte
  bool ended_ = false;
  MSRecord_s* msr_ = nullptr;
  MiniSeedRecordSpan span_;
  std::string problem_;
};

// Before any worker thread reads a record: libmseed's first reading done (it takes settings from
// the environment then, once per process), and libmseed's own messages kept off standard error,
// where k7 says in one line of its own what it found. `record` is one to read (the one
// PrepareMiniSeedPacking packed).
void PrepareMiniSeedReading(std::vector<char> record);

} // namespace pyx::k7
