// One band of a recording as miniSEED 2 through libmseed: per channel one stream of the raw
// 24-bit counts (sign-extended, exactly the band file's words), Steim-2 in 4096-byte records,
// with Blockette 1001 in the record template so that record start times keep their microseconds
// (without it they keep 100 microseconds, and readers split the 24 kHz and 192 kHz bands into a
// segment per record). Every record starts at its first sample's time, the segment's start + the
// samples before it / rate (tools/k7/sample_times.h). A segment mark starts a new segment at its
// time in every stream. Where the records go is the sink's choice: one file for the band, or a
// file per stream and day, whose records then end at midnight UTC.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tools/k7/export/formats/channel_codes.h"
#include "tools/k7/output/output_files.h"

namespace pyx::k7 {

inline constexpr int kMiniSeedRecordBytes = 4096;

// Where a band writer's records go.
class MiniSeedSink {
public:
  virtual ~MiniSeedSink() = default;
  // Whole records of stream `stream` (in the order of the writer's codes), each starting on day
  // `day` (days since 1970-01-01 UTC).
  virtual void Write(std::size_t stream, std::int64_t day, const char* bytes,
                     std::size_t count) = 0;
  // True when no record may hold samples of two days: records then end before midnight UTC.
  virtual bool SplitsDays() const { return false; }
};

// Every record, of every stream, into one file.
class SingleFileSink final : public MiniSeedSink {
public:
  explicit SingleFileSink(OutputFile& out) : out_(out) {}
  void Write(std::size_t, std::int64_t, const char* bytes, std::size_t count) override {
    out_.Write(bytes, count);
  }

private:
  OutputFile& out_;
};

class MiniSeedBandWriter {
public:
  // Streams named by `codes` (one per channel), at `rate` samples per second, written to `sink`.
  // With `packAtOnce` the streams are packed on threads of their own; the bytes are the same.
  MiniSeedBandWriter(MiniSeedSink& sink, const std::vector<StreamCodes>& codes, double rate,
                     bool packAtOnce = false);
  ~MiniSeedBandWriter();
  MiniSeedBandWriter(const MiniSeedBandWriter&) = delete;
  MiniSeedBandWriter& operator=(const MiniSeedBandWriter&) = delete;

  // Ends the current segment (packing what is left of it) and starts the next one at `micros`
  // (microseconds since 1970-01-01 UTC).
  void StartSegment(std::int64_t micros);
  // One record's words, channel index fastest.
  void Append(const std::int32_t* words, std::int32_t channels, std::int32_t scans);
  // Passes over `scans` scans of the segment that are not to be written: the samples after them
  // keep their times.
  void Skip(std::int64_t scans);
  // Packs everything that is left. False when libmseed or the sink failed.
  bool Finish();

private:
  struct Stream;
  void Pack(Stream& s, bool flush);
  void PackRun(Stream& s, std::int64_t count, bool flush);
  void WritePacked(std::size_t stream);
  static void WriteRecord(char* record, int length, void* stream);

  MiniSeedSink& sink_;
  std::int64_t rate_;
  bool packAtOnce_;
  std::vector<std::unique_ptr<Stream>> streams_;
  bool failed_ = false;
};

// libmseed decides a few things on its first packing, once per process; doing that before any
// worker thread starts keeps the workers from racing on it.
void PrepareMiniSeedPacking();

} // namespace pyx::k7
