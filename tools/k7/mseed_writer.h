// One band of a recording as miniSEED 2 through libmseed: per channel one stream of the raw
// 24-bit counts (sign-extended, exactly the band file's words), Steim-2 in 4096-byte records,
// with Blockette 1001 in the record template so that record start times keep their microseconds
// (without it they keep 100 microseconds, and readers split the 24 kHz and 192 kHz bands into a
// segment per record). A segment mark starts a new segment at its time in every stream.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tools/k7/channel_codes.h"
#include "tools/k7/output_files.h"

namespace pyx::k7 {

inline constexpr int kMiniSeedRecordBytes = 4096;

class MiniSeedBandWriter {
public:
  // Streams named by `codes` (one per channel), at `rate` samples per second, written to `out`.
  // With `packAtOnce` the streams are packed on threads of their own; the bytes are the same.
  MiniSeedBandWriter(OutputFile& out, const std::vector<StreamCodes>& codes, double rate,
                     bool packAtOnce = false);
  ~MiniSeedBandWriter();
  MiniSeedBandWriter(const MiniSeedBandWriter&) = delete;
  MiniSeedBandWriter& operator=(const MiniSeedBandWriter&) = delete;

  // Ends the current segment (packing what is left of it) and starts the next one at `seconds`.
  void StartSegment(std::int64_t seconds);
  // One record's words, channel index fastest.
  void Append(const std::int32_t* words, std::int32_t channels, std::int32_t scans);
  // Packs everything that is left. False when libmseed or the file failed.
  bool Finish();

private:
  struct Stream;
  void Pack(Stream& s, bool flush);
  void WritePacked(Stream& s);
  static void WriteRecord(char* record, int length, void* stream);

  OutputFile& out_;
  double rate_;
  bool packAtOnce_;
  std::int64_t segmentStartMicros_ = 0;
  std::vector<std::unique_ptr<Stream>> streams_;
  bool failed_ = false;
};

// libmseed decides a few things on its first packing, once per process; doing that before any
// worker thread starts keeps the workers from racing on it.
void PrepareMiniSeedPacking();

} // namespace pyx::k7
