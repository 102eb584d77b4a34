#include "bands/band_stage.h"

#include <cstdint>
#include <limits>

#include "bands/band_file_name.h"
#include "bands/band_record_header.h"

namespace pyx {

const char* ToString(BandEnd end) {
  switch (end) {
  case BandEnd::kNotRead:
    return "not read";
  case BandEnd::kFileMissing:
    return "band file missing";
  case BandEnd::kEndOfFile:
    return "end of file";
  case BandEnd::kShortHeader:
    return "file ends inside a record header";
  case BandEnd::kSequenceMismatch:
    return "record index mismatch";
  case BandEnd::kChannelMismatch:
    return "channel count mismatch";
  case BandEnd::kBlockBeyondFile:
    return "data block larger than the rest of the file";
  case BandEnd::kBlockTooLarge:
    return "data block cannot be allocated";
  case BandEnd::kShortBlock:
    return "file ends inside a data block";
  case BandEnd::kReadError:
    return "read error";
  case BandEnd::kRegistrationRefused:
    return "registration refused";
  }
  return "?";
}

namespace {

constexpr int kFirstDigit = 5;

class BandReader {
public:
  BandReader(BandStageContext& c, std::int32_t channels, std::int32_t start)
      : c_(c), channels_(channels), start_(start),
        mark_(c.host.Procedure<MarkSegmentProc>(kSlotMarkSegment)),
        put_(c.host.Procedure<PutSamplesProc>(kSlotPutSamples)) {}

  // A band file that cannot be opened: the host learns of the gap through a mark and a block of
  // two zero scans.
  void MarkMissing(int band, BandStageReport& stage) {
    Mark(band, start_, 0);
    if (!ZeroSampleBlock(c_.arrays, channels_)) {
      stage.outOfMemory = true;
      return;
    }
    Put(channels_, 2);
  }

  // Reads one open band file to its end; fills `report` and, on a refusal or a sample array that
  // cannot be allocated, `stage`.
  void ReadRecords(int digit, BandReport& report, BandStageReport& stage) {
    const int band = 6 - digit;
    std::uint8_t headerBytes[band_record::kHeaderBytes];
    for (std::int32_t r = 0;; ++r) {
      const ReadStatus hs = c_.source.Read(headerBytes, sizeof headerBytes);
      if (hs != ReadStatus::kOk) {
        report.end = hs == ReadStatus::kEnd     ? BandEnd::kEndOfFile
                     : hs == ReadStatus::kShort ? BandEnd::kShortHeader
                                                : BandEnd::kReadError;
        return;
      }
      const BandRecordHeader h = ParseBandRecordHeader(headerBytes);
      const bool regular = h.IsRegular();
      if (h.recordIndex != (regular ? r : band_record::kBoundaryIndex)) {
        report.end = BandEnd::kSequenceMismatch;
        return;
      }
      if (h.channelCount != channels_) {
        report.end = BandEnd::kChannelMismatch;
        return;
      }
      // channelCount equals N (1 to 4) here, so the size cannot overflow 64 bits.
      const std::uint64_t blockBytes = static_cast<std::uint64_t>(h.channelCount) *
                                       static_cast<std::uint64_t>(h.Scans()) *
                                       band_record::kWordBytes;
      if (blockBytes > c_.source.Remaining()) {
        report.end = BandEnd::kBlockBeyondFile;
        return;
      }
      if (!FitRawBlock(c_.arrays, h.channelCount, h.scanCount)) {
        report.end = BandEnd::kBlockTooLarge;
        stage.outOfMemory = true;
        return;
      }
      if (blockBytes > 0) {
        const ReadStatus ds =
            c_.source.Read(c_.arrays.raw.data, static_cast<std::size_t>(blockBytes));
        if (ds != ReadStatus::kOk) {
          report.end = ds == ReadStatus::kError ? BandEnd::kReadError : BandEnd::kShortBlock;
          return;
        }
      }
      const bool opensRecording = r == 0 && digit == kFirstDigit;
      if (opensRecording) {
        if (RegisterRecording(c_.registration, c_.host, c_.header, c_.outputName) !=
            RegistrationAnswer::kAccepted) {
          report.end = BandEnd::kRegistrationRefused;
          stage.refused = true;
          return;
        }
        stage.registered = true;
      } else if (r == 0 && regular) {
        Mark(band, start_, 0);
      }
      if (!ConvertRawBlock(c_.arrays)) {
        report.end = BandEnd::kBlockTooLarge;
        stage.outOfMemory = true;
        return;
      }
      if (!regular && !opensRecording) Mark(band, Offset(start_, r), h.segmentFlag != 0 ? 1 : 0);
      Put(c_.arrays.raw.channels, c_.arrays.raw.scans);
      ++report.delivered;
    }
  }

private:
  // T + r with the wrap-around of 32-bit arithmetic.
  static std::int32_t Offset(std::int32_t t, std::int32_t r) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(t) + static_cast<std::uint32_t>(r));
  }
  void Mark(int band, std::int32_t seconds, std::int32_t flag) {
    if (Present(mark_)) mark_(band, seconds, 0, flag);
  }
  void Put(std::int32_t channels, std::int32_t scans) {
    if (Present(put_)) put_(c_.arrays.samples.data, channels, scans);
  }

  BandStageContext& c_;
  const std::int32_t channels_;
  const std::int32_t start_;
  const MarkSegmentProc mark_;
  const PutSamplesProc put_;
};

} // namespace

BandStageReport RunBandStage(BandStageContext& context, std::string_view sourcePath,
                             std::int32_t channels, std::int32_t start) {
  BandStageReport stage;
  if (channels <= 0) return stage;
  BandFileName names(sourcePath);
  BandReader reader(context, channels, start);
  for (int digit = kFirstDigit; digit >= 1; --digit) {
    const int band = 6 - digit;
    BandReport& report = stage.bands[band - 1];
    if (!context.source.Open(names.ForDigit(digit))) {
      report.end = BandEnd::kFileMissing;
      reader.MarkMissing(band, stage);
      if (stage.outOfMemory) break;
      continue;
    }
    reader.ReadRecords(digit, report, stage);
    context.source.Close();
    if (stage.refused || stage.outOfMemory) break;
  }
  return stage;
}

} // namespace pyx
