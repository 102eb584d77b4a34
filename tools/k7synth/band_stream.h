// The bytes of one band file, produced in order on demand: record headers, data blocks of
// channel content, and the damage of the plan applied (the stream ends where the damaged file
// ends). The writer copies it to disk and the event prediction reads it the way a reader reads
// the file, so both see exactly the same bytes while holding only one record header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tools/k7synth/band_records.h"
#include "tools/k7synth/record_header.h"
#include "tools/k7synth/recording_plan.h"

namespace pyx::k7synth {

class BandStream {
public:
  BandStream(const RecordingPlan& plan, int digit);

  // Bytes of the file as written, damage included.
  std::uint64_t length() const { return length_; }
  // Records whose last byte lies inside the file, and whether a record is cut off at its end.
  std::int64_t completeRecords() const { return completeRecords_; }
  bool endsInsideRecord() const { return endsInsideRecord_; }
  std::int64_t plannedRecords() const { return records_.count(); }

  // Copies the next bytes of the file into `dst`; fewer than `n` only at its end.
  std::size_t Read(std::uint8_t* dst, std::size_t n);

private:
  void BeginRecord(std::int64_t position);
  std::size_t ReadHeaderBytes(std::uint8_t* dst, std::size_t n);
  std::size_t ReadBlockBytes(std::uint8_t* dst, std::size_t n);
  std::uint32_t WordAt(std::uint64_t word) const;

  const RecordingPlan& plan_;
  int digit_;
  BandRecords records_;
  std::uint64_t length_ = 0;
  std::int64_t completeRecords_ = 0;
  bool endsInsideRecord_ = false;

  std::uint64_t emitted_ = 0;
  std::int64_t position_ = -1;
  RecordEntry entry_;
  std::uint8_t header_[kRecordHeaderBytes] = {};
  std::uint64_t recordOffset_ = 0;
  std::uint64_t recordBytes_ = 0;
  std::int64_t clock_ = 0; // content clock of the current record's first scan
  std::uint32_t channels_ = 0;
  std::vector<ChannelContent> contents_; // per block channel
};

} // namespace pyx::k7synth
