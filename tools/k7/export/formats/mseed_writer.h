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
#include <utility>
#include <vector>

#include "tools/k7/export/formats/band_writer.h"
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
  // The files written, in the order they are committed.
  virtual std::vector<OutputFile*> Files() = 0;
  // Why a file cannot be complete; empty while all goes well.
  virtual std::string Problem() const = 0;
  // (SDS) The day files, when the sink is one.
  virtual const SdsDayFiles* DayFiles() const { return nullptr; }
};

// Every record, of every stream, into one file.
class SingleFileSink final : public MiniSeedSink {
public:
  explicit SingleFileSink(std::unique_ptr<OutputFile> out) : out_(std::move(out)) {}
  void Write(std::size_t, std::int64_t, const char* bytes, std::size_t count) override {
    out_->Write(bytes, count);
  }
  std::vector<OutputFile*> Files() override { return {out_.get()}; }
  std::string Problem() const override { return out_->ok() ? "" : CannotWrite(*out_); }

private:
  std::unique_ptr<OutputFile> out_;
};

class MiniSeedBandWriter final : public BandWriter {
public:
  // Streams named by `codes` (one per channel), at `rate` samples per second, written to `sink`,
  // which it keeps until it goes. With `packAtOnce` the streams are packed on threads of their
  // own; the bytes are the same. `name` is what the line of a band libmseed could not pack
  // names: its file, or the recording and band.
  MiniSeedBandWriter(std::unique_ptr<MiniSeedSink> sink, const std::vector<StreamCodes>& codes,
                     double rate, bool packAtOnce, std::string name);
  ~MiniSeedBandWriter() override;
  MiniSeedBandWriter(const MiniSeedBandWriter&) = delete;
  MiniSeedBandWriter& operator=(const MiniSeedBandWriter&) = delete;

  // Packs what is left of the current segment and starts the next one.
  void StartSegment(std::int64_t seconds) override;
  // Writes the words, each a 24-bit count.
  void Append(const std::int32_t* words, const float* values, std::int32_t channels,
              std::int32_t scans) override;
  void Skip(std::int64_t scans) override;
  // Packs everything that is left.
  void Finish() override;
  // The sink's problem; once finished, also a band that libmseed could not pack.
  std::string Problem() const override;
  std::vector<OutputFile*> Files() override { return sink_->Files(); }
  const SdsDayFiles* DayFiles() const override { return sink_->DayFiles(); }

private:
  struct Stream;
  void Pack(Stream& s, bool flush);
  void PackRun(Stream& s, std::int64_t count, bool flush);
  void WritePacked(std::size_t stream);
  static void WriteRecord(char* record, int length, void* stream);

  std::unique_ptr<MiniSeedSink> sink_;
  std::string name_;
  std::int64_t rate_;
  bool packAtOnce_;
  std::vector<std::unique_ptr<Stream>> streams_;
  bool failed_ = false;
  bool finished_ = false;
};

// The miniSEED writer of a band: a stream per channel, into the band's one file (flat) or a file
// per stream and day (SDS). Null, with `problem` set, when the band's file cannot be made.
std::unique_ptr<BandWriter> MakeMiniSeedBandWriter(const BandWriterRequest& request,
                                                   std::string& problem);

// libmseed decides a few things on its first packing, once per process; doing that before any
// worker thread starts keeps the workers from racing on it. Answers the record it packed (one
// sample), empty where none could be packed.
std::vector<char> PrepareMiniSeedPacking();

} // namespace pyx::k7
