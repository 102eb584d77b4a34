#include "tools/k7/run/recording_run.h"

#include <algorithm>
#include <cstring>

#include "bands/band_file_name.h"
#include "bands/band_record_header.h"
#include "bands/band_table.h"
#include "bands/byte_source.h"
#include "contract/host_table.h"
#include "platform/calling_convention.h"

namespace pyx::k7 {
namespace {

// The run on this thread. Host procedures are plain functions, as a real host's are: they find
// their run through this pointer, one per thread, so that recordings convert in parallel.
struct ActiveRun;
thread_local ActiveRun* t_run = nullptr;

// The band files through the platform's reader, with the band each open belongs to, told by the
// digit of the file's name.
class ObservedFiles final : public ByteSource {
public:
  explicit ObservedFiles(ActiveRun& run) : run_(run) {}
  bool Open(std::string_view narrowPath) override;
  std::uint64_t Size() const override { return files_.Size(); }
  ReadResult Read(void* buffer, std::size_t count) override;
  bool Seek(std::uint64_t offset) override;
  void Close() override { files_.Close(); }

private:
  ActiveRun& run_;
  FileByteSource files_;
  std::uint64_t at_ = 0; // the file position of the next read
};

struct ActiveRun {
  ConverterState& state;
  RecordingObserver* observer;
  RecordingRun& result;
  int onlyBand;
  int band = 0; // the band whose file was opened last (0: a name without a band digit)
  std::array<std::int32_t, 5> records{};
  // The first record's header of that band's file, as last read: the bytes the band stage
  // parsed, since the first record starts the file.
  std::array<std::uint8_t, band_record::kHeaderBytes> firstHeader{};
};

bool ObservedFiles::Open(std::string_view narrowPath) {
  const int digit = BandFileDigit(narrowPath);
  const int band = digit != 0 ? BandNumber(digit) : 0;
  run_.band = band;
  const bool skipped = run_.onlyBand != 0 && band != run_.onlyBand;
  const bool opened = !skipped && files_.Open(narrowPath);
  at_ = 0;
  run_.firstHeader.fill(0);
  if (band == 0) return opened; // not a band file: nothing of it is observed
  run_.result.bands[band - 1].file = std::string(narrowPath);
  run_.result.bands[band - 1].opened = opened;
  if (run_.observer) run_.observer->OnBandOpened(band, opened, opened ? files_.Size() : 0);
  return opened;
}

ReadResult ObservedFiles::Read(void* buffer, std::size_t count) {
  if (run_.observer && run_.observer->StopRequested()) return ReadResult{0, true};
  const ReadResult result = files_.Read(buffer, count);
  if (at_ < run_.firstHeader.size()) {
    const auto n = static_cast<std::size_t>(
        std::min<std::uint64_t>(result.bytes, run_.firstHeader.size() - at_));
    std::memcpy(run_.firstHeader.data() + at_, buffer, n);
  }
  at_ += result.bytes;
  if (run_.observer) run_.observer->OnBytesRead(result.bytes);
  return result;
}

bool ObservedFiles::Seek(std::uint64_t offset) {
  at_ = offset;
  return files_.Seek(offset);
}

// The current band's record, when its file is open; nothing for the missing file's zero block.
bool CurrentBandOpen(const ActiveRun& run) {
  return run.band >= 1 && run.band <= 5 && run.result.bands[run.band - 1].opened;
}

std::int32_t PYX_CDECL NoArgument() {
  return 0;
}

std::int32_t PYX_CDECL PutSamples(const float* values, std::int32_t channels, std::int32_t scans) {
  ActiveRun& run = *t_run;
  if (!CurrentBandOpen(run)) return 0;
  const int b = run.band - 1;
  if (run.records[b] == 0) {
    run.result.bands[b].firstFlag =
        ParseBandRecordHeader(run.firstHeader.data()).segmentFlag != 0 ? 1 : 0;
  }
  ++run.records[b];
  run.result.bands[b].scans += scans;
  if (run.observer) {
    run.observer->OnRecord(run.band, run.state.arrays.deliveredWords, values, channels, scans);
  }
  return 0;
}

std::int32_t PYX_CDECL RegisterSeries(const std::uint8_t*, char* reply, std::int32_t, const double*,
                                      const char*) {
  t_run->result.registered = true;
  std::memcpy(reply, "k7", 3);
  return 0;
}

std::int32_t PYX_CDECL MarkSegment(std::int32_t band, std::int32_t seconds, std::int32_t,
                                   std::int32_t flag) {
  ActiveRun& run = *t_run;
  if (!CurrentBandOpen(run) || band != run.band) return 0;
  BandSeen& seen = run.result.bands[band - 1];
  seen.marks.push_back({run.records[band - 1], seconds, flag, seen.scans});
  if (run.observer) run.observer->OnMark(band, run.records[band - 1], seconds, flag);
  return 0;
}

PYX_HOST BoundTable() {
  PYX_HOST host;
  BindHost(host, {.beginFile = &NoArgument,
                  .putSamples = &PutSamples,
                  .endFile = &NoArgument,
                  .finishImport = &NoArgument,
                  .registerSeries = &RegisterSeries,
                  .markSegment = &MarkSegment});
  return host;
}

} // namespace

RecordingRun RunRecording(std::string_view path, ConverterState& state, RecordingObserver* observer,
                          int onlyBand) {
  static const PYX_HOST host = BoundTable();
  RecordingRun result;
  ActiveRun run{state, observer, result, onlyBand};
  ActiveRun* const previous = t_run;
  t_run = &run;
  ObservedFiles files(run);
  RecordingConverter converter(host, state, files);
  FixedText outputName(kPathWidth);
  converter.ConvertFile(path, outputName);
  t_run = previous;
  result.report = state.report;
  result.header = state.header;
  return result;
}

} // namespace pyx::k7
