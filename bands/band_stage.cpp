#include "bands/band_stage.h"

#include <cstdint>
#include <limits>

#include "bands/band_file_name.h"
#include "bands/band_record_header.h"
#include "bands/band_table.h"
#include "bands/sample_conversion.h"

namespace pyx {

namespace {

class BandReader {
public:
  BandReader(BandStageContext& c, std::int32_t channels, std::int32_t start)
      : c_(c), channels_(channels), start_(start),
        mark_(c.host.Procedure<MarkSegmentProc>(kSlotMarkSegment)),
        put_(c.host.Procedure<PutSamplesProc>(kSlotPutSamples)),
        convert_(ActiveConversionKernel().convert) {}

  // A band file that cannot be opened: the host learns of the gap through a mark and a block of
  // two zero scans.
  void MarkMissing(int band, BandStageReport& stage) {
    c_.arrays.deliveredWords = nullptr;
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
    report.fileSize = c_.source.Size();
    in_.Start(c_.source, c_.readAhead);
    RawBlock& raw = c_.arrays.raw;
    SampleBlock& samples = c_.arrays.samples;
    std::uint8_t spill[band_record::kHeaderBytes];
    const std::uint8_t* bytes = nullptr;
    std::size_t present = 0;
    for (std::int32_t r = 0;; ++r) {
      // Where this record starts: the bytes of the records delivered before it.
      report.consumed = in_.taken();
      const ReadStatus hs = in_.Take(band_record::kHeaderBytes, spill, bytes, present);
      if (hs != ReadStatus::kOk) {
        if (hs == ReadStatus::kShort) {
          return End(report, BandEnd::kShortHeader, present, band_record::kHeaderBytes);
        }
        return End(report, hs == ReadStatus::kEnd ? BandEnd::kEndOfFile : BandEnd::kReadError);
      }
      // The header is parsed before the block is taken: the bytes are valid only until then.
      const BandRecordHeader h = ParseBandRecordHeader(bytes);
      const bool regular = h.IsRegular();
      const std::int32_t index = regular ? r : band_record::kBoundaryIndex;
      if (h.recordIndex != index) {
        return End(report, BandEnd::kSequenceMismatch, h.recordIndex, index);
      }
      if (h.channelCount != channels_) {
        return End(report, BandEnd::kChannelMismatch, h.channelCount, channels_);
      }
      // channelCount equals N (1 to 4) here, so the size cannot overflow 64 bits. What is left is
      // counted from the bytes handed out, against the size at open: the buffer may hold bytes
      // written since.
      const std::uint64_t blockBytes = static_cast<std::uint64_t>(h.channelCount) *
                                       static_cast<std::uint64_t>(h.Scans()) *
                                       band_record::kWordBytes;
      const std::uint64_t blockStart = report.consumed + band_record::kHeaderBytes;
      const std::uint64_t left = report.fileSize > blockStart ? report.fileSize - blockStart : 0;
      if (blockBytes > left) {
        return End(report, BandEnd::kBlockBeyondFile, static_cast<std::int64_t>(blockBytes),
                   static_cast<std::int64_t>(left));
      }
      if (!raw.Matches(h.channelCount, h.Scans()) &&
          !FitRawBlock(c_.arrays, h.channelCount, h.scanCount)) {
        stage.outOfMemory = true;
        return End(report, BandEnd::kBlockTooLarge);
      }
      // RawBlock holds blockBytes: it takes the block when it has to be read exactly.
      const ReadStatus ds = in_.Take(static_cast<std::size_t>(blockBytes),
                                     reinterpret_cast<std::uint8_t*>(raw.data), bytes, present);
      if (ds != ReadStatus::kOk) {
        if (ds == ReadStatus::kError) return End(report, BandEnd::kReadError);
        return End(report, BandEnd::kShortBlock, present, static_cast<std::int64_t>(blockBytes));
      }
      const bool opensRecording = r == 0 && band == 1;
      if (opensRecording) {
        if (RegisterRecording(c_.registration, c_.host, c_.header, c_.outputName) !=
            RegistrationAnswer::kAccepted) {
          stage.refused = true;
          return End(report, BandEnd::kRegistrationRefused);
        }
        stage.registered = true;
      } else if (r == 0 && regular) {
        Mark(band, start_, 0);
      }
      if (!samples.Matches(raw.channels, raw.scans) && !FitSampleBlock(c_.arrays)) {
        stage.outOfMemory = true;
        return End(report, BandEnd::kBlockTooLarge);
      }
      // Block words start at a multiple of 4 in the file and so in the buffer.
      c_.arrays.deliveredWords = reinterpret_cast<const std::int32_t*>(bytes);
      convert_(c_.arrays.deliveredWords, samples.data, raw.Count());
      if (!regular && !opensRecording) Mark(band, Offset(start_, r), h.segmentFlag != 0 ? 1 : 0);
      Put(raw.channels, raw.scans);
      ++report.delivered;
    }
  }

private:
  // The band ends at the record after the delivered ones, at the offset where it starts
  // (report.consumed).
  static void End(BandReport& report, BandEnd end, std::int64_t found = 0,
                  std::int64_t expected = 0) {
    report.end = end;
    report.endRecord = static_cast<std::int64_t>(report.delivered) + 1;
    report.endOffset = report.consumed;
    report.found = found;
    report.expected = expected;
  }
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
  const ConvertSamplesFn convert_; // the active kernel, looked up once
  ReadAhead in_;
};

} // namespace

BandStageReport RunBandStage(BandStageContext& context, std::string_view sourcePath,
                             std::int32_t channels, std::int32_t start) {
  BandStageReport stage;
  if (channels <= 0) return stage;
  BandFileName names(sourcePath);
  // Without read-ahead storage every header and block is read exactly.
  context.readAhead.Ensure();
  BandReader reader(context, channels, start);
  for (int band = 1; band <= kBandCount; ++band) {
    BandReport& report = stage.bands[band - 1];
    if (!context.source.Open(names.ForDigit(BandDigit(band)))) {
      report.end = BandEnd::kFileMissing;
      reader.MarkMissing(band, stage);
      continue;
    }
    reader.ReadRecords(band, report, stage);
    context.source.Close();
    if (stage.refused) break;
  }
  return stage;
}

} // namespace pyx
