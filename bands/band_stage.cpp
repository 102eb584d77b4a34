#include "bands/band_stage.h"

#include <cstdint>
#include <limits>

#include "bands/band_file_name.h"
#include "bands/band_record_header.h"
#include "bands/band_table.h"

namespace pyx {

namespace {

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
  void ReadRecords(int band, BandReport& report, BandStageReport& stage) {
    std::uint8_t headerBytes[band_record::kHeaderBytes];
    // The record the band ends at: its number, where its header starts, the values that failed.
    const auto end = [&report](BandEnd why, std::int64_t found, std::int64_t expected) {
      report.end = why;
      report.endRecord = report.delivered + 1;
      report.endOffset = report.consumed;
      report.found = found;
      report.expected = expected;
    };
    for (std::int32_t r = 0;; ++r) {
      const std::uint64_t headerPresent = c_.source.Remaining();
      const ReadStatus hs = c_.source.Read(headerBytes, sizeof headerBytes);
      if (hs != ReadStatus::kOk) {
        if (hs == ReadStatus::kShort) {
          end(BandEnd::kShortHeader, static_cast<std::int64_t>(headerPresent),
              band_record::kHeaderBytes);
        } else {
          end(hs == ReadStatus::kEnd ? BandEnd::kEndOfFile : BandEnd::kReadError, 0, 0);
        }
        return;
      }
      const BandRecordHeader h = ParseBandRecordHeader(headerBytes);
      const bool regular = h.IsRegular();
      const std::int32_t expectedIndex = regular ? r : band_record::kBoundaryIndex;
      if (h.recordIndex != expectedIndex) {
        end(BandEnd::kSequenceMismatch, h.recordIndex, expectedIndex);
        return;
      }
      if (h.channelCount != channels_) {
        end(BandEnd::kChannelMismatch, h.channelCount, channels_);
        return;
      }
      // channelCount equals N (1 to 4) here, so the size cannot overflow 64 bits.
      const std::uint64_t blockBytes = static_cast<std::uint64_t>(h.channelCount) *
                                       static_cast<std::uint64_t>(h.Scans()) *
                                       band_record::kWordBytes;
      const std::uint64_t blockPresent = c_.source.Remaining();
      if (blockBytes > blockPresent) {
        end(BandEnd::kBlockBeyondFile, static_cast<std::int64_t>(blockBytes),
            static_cast<std::int64_t>(blockPresent));
        return;
      }
      if (!FitRawBlock(c_.arrays, h.channelCount, h.scanCount)) {
        end(BandEnd::kBlockTooLarge, 0, 0);
        stage.outOfMemory = true;
        return;
      }
      if (blockBytes > 0) {
        const ReadStatus ds =
            c_.source.Read(c_.arrays.raw.data, static_cast<std::size_t>(blockBytes));
        if (ds != ReadStatus::kOk) {
          if (ds == ReadStatus::kError) {
            end(BandEnd::kReadError, 0, 0);
          } else {
            end(BandEnd::kShortBlock,
                static_cast<std::int64_t>(blockPresent - c_.source.Remaining()),
                static_cast<std::int64_t>(blockBytes));
          }
          return;
        }
      }
      const bool opensRecording = r == 0 && band == 1;
      if (opensRecording) {
        if (RegisterRecording(c_.registration, c_.host, c_.header, c_.outputName) !=
            RegistrationAnswer::kAccepted) {
          end(BandEnd::kRegistrationRefused, 0, 0);
          stage.refused = true;
          return;
        }
        stage.registered = true;
      } else if (r == 0 && regular) {
        Mark(band, start_, 0);
      }
      if (!ConvertRawBlock(c_.arrays)) {
        end(BandEnd::kBlockTooLarge, 0, 0);
        stage.outOfMemory = true;
        return;
      }
      if (!regular && !opensRecording) Mark(band, Offset(start_, r), h.segmentFlag != 0 ? 1 : 0);
      Put(c_.arrays.raw.channels, c_.arrays.raw.scans);
      ++report.delivered;
      report.consumed += band_record::kHeaderBytes + blockBytes;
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
  for (int band = 1; band <= kBandCount; ++band) {
    BandReport& report = stage.bands[band - 1];
    if (!context.source.Open(names.ForDigit(BandDigit(band)))) {
      report.end = BandEnd::kFileMissing;
      reader.MarkMissing(band, stage);
      continue;
    }
    report.fileSize = context.source.Remaining();
    reader.ReadRecords(band, report, stage);
    context.source.Close();
    if (stage.refused) break;
  }
  return stage;
}

} // namespace pyx
