// Producing the bytes of a band file in order (see band_stream.h).
#include "tools/k7synth/band_stream.h"

#include <algorithm>

#include "bytes/little_endian.h"
#include "tools/k7synth/channel_content.h"

namespace pyx::k7synth {

// Sizes the file before producing any byte: damage acts on the total length, so a second walk is
// needed to count the records that still fit. The plan is kept by reference and must outlive the
// stream.
BandStream::BandStream(const RecordingPlan& plan, int digit)
    : plan_(plan), digit_(digit), records_(plan.band(digit)) {
  std::uint64_t undamaged = 0;
  for (std::int64_t p = 0; p < records_.count(); ++p) {
    undamaged += BandRecords::RecordBytes(records_.At(p));
  }
  length_ = DamagedLength(undamaged, plan.band(digit).damage);
  std::uint64_t end = 0;
  for (std::int64_t p = 0; p < records_.count(); ++p) {
    end += BandRecords::RecordBytes(records_.At(p));
    if (end > length_) {
      // With 100-byte records, length 250 leaves two complete records and ends inside the third,
      // while length 200 ends between records and leaves this false.
      endsInsideRecord_ = end - BandRecords::RecordBytes(records_.At(p)) < length_;
      break;
    }
    ++completeRecords_;
  }
  if (records_.count() > 0) BeginRecord(0);
}

void BandStream::BeginRecord(std::int64_t position) {
  // Uses the scans of the record just finished, so it must run before entry_ is replaced; position
  // -1 marks that there was none. The new record's gap is added after it.
  if (position_ >= 0) clock_ += std::max(entry_.scanCount, 0);
  position_ = position;
  entry_ = records_.At(position);
  clock_ += entry_.gapScans;
  EncodeRecordHeader(entry_, position, plan_.markUninterpretedBytes, header_);
  recordOffset_ = 0;
  recordBytes_ = BandRecords::RecordBytes(entry_);
  channels_ = static_cast<std::uint32_t>(entry_.blockChannels.value_or(0));
  // Grows to the widest block so far and is kept, so later records reuse the same channel
  // contents.
  while (contents_.size() < channels_) {
    contents_.push_back(ContentOf(plan_, digit_, static_cast<int>(contents_.size())));
  }
}

std::uint32_t BandStream::WordAt(std::uint64_t word) const {
  // Words are interleaved by scan: with 3 channels, word 7 is channel 1 of scan 2.
  const auto channel = static_cast<std::uint32_t>(word % channels_);
  const auto scan = static_cast<std::int64_t>(word / channels_);
  return ContentWord(contents_[channel], digit_, static_cast<int>(channel), clock_ + scan);
}

std::size_t BandStream::ReadHeaderBytes(std::uint8_t* dst, std::size_t n) {
  const auto take =
      static_cast<std::size_t>(std::min<std::uint64_t>(n, kRecordHeaderBytes - recordOffset_));
  std::copy_n(header_ + recordOffset_, take, dst);
  return take;
}

std::size_t BandStream::ReadBlockBytes(std::uint8_t* dst, std::size_t n) {
  const std::uint64_t blockOffset = recordOffset_ - kRecordHeaderBytes;
  std::uint64_t word = blockOffset / kSampleWordBytes;
  const auto inWord = static_cast<std::size_t>(blockOffset % kSampleWordBytes);
  const std::uint64_t leftInRecord = recordBytes_ - recordOffset_;
  // A read that starts within a word or has no room for a whole one copies part of a rebuilt word;
  // Read calls again for the rest.
  if (inWord != 0 || n < kSampleWordBytes) {
    std::uint8_t bytes[kSampleWordBytes];
    PutLE32(bytes, WordAt(word));
    const std::size_t take = std::min<std::size_t>(n, kSampleWordBytes - inWord);
    std::copy_n(bytes + inWord, take, dst);
    return take;
  }
  const std::uint64_t words = std::min<std::uint64_t>(n, leftInRecord) / kSampleWordBytes;
  if (channels_ == 0) return 0;
  // Divides once, then steps channel and clock along, instead of calling WordAt for each word.
  std::uint32_t channel = static_cast<std::uint32_t>(word % channels_);
  std::int64_t t = clock_ + static_cast<std::int64_t>(word / channels_);
  for (std::uint64_t i = 0; i < words; ++i) {
    PutLE32(dst + i * kSampleWordBytes,
            ContentWord(contents_[channel], digit_, static_cast<int>(channel), t));
    if (++channel == channels_) {
      channel = 0;
      ++t;
    }
  }
  return static_cast<std::size_t>(words * kSampleWordBytes);
}

std::size_t BandStream::Read(std::uint8_t* dst, std::size_t n) {
  std::size_t done = 0;
  while (done < n && emitted_ < length_) {
    // Moves on only when more bytes are due, so the record after the last is never asked for.
    if (recordOffset_ == recordBytes_) BeginRecord(position_ + 1);
    const auto want =
        static_cast<std::size_t>(std::min<std::uint64_t>(n - done, length_ - emitted_));
    const std::size_t got = recordOffset_ < kRecordHeaderBytes ? ReadHeaderBytes(dst + done, want)
                                                               : ReadBlockBytes(dst + done, want);
    recordOffset_ += got;
    emitted_ += got;
    done += got;
  }
  return done;
}

} // namespace pyx::k7synth
