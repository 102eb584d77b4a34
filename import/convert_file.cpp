#include "import/convert_file.h"

#include "station/header_population.h"

namespace pyx {

void RecordingConverter::ConvertFile(std::string_view sourcePath, FixedText& outputName) {
  // A failed allocation ends this file's conversion only: the batch goes on with the next file,
  // and the output name says whether the host registered the recording before it happened.
  try {
    RunStages(sourcePath, outputName);
  } catch (...) {
    state_.report.interrupted = true;
  }
}

void RecordingConverter::RunStages(std::string_view sourcePath, FixedText& outputName) {
  ConversionReport& report = state_.report;
  report = ConversionReport{};
  Blank(outputName);
  ReleaseRawBlock(state_.arrays);

  // A station row read before (a tool's run over one band of a recording whose other bands other
  // runs convert) stands for this stage's own read, whatever that read met.
  if (state_.given != nullptr) {
    report.station = state_.given->result;
    if (report.station == StationReadResult::kRead) state_.station = state_.given->record;
  } else {
    report.station = ReadStationRecord(sourcePath, state_.database, state_.station);
  }
  if (report.station != StationReadResult::kRead) return;

  FillSeriesHeader(state_.station, state_.header);
  report.headerBuilt = true;
  report.channels = GetInt16(state_.header.data(), series_header::kNumChannels);
  report.start = GetInt32(state_.header.data(), series_header::kStartTime);
  if (report.channels < 1) return;

  BandStageContext context{host_,      state_.arrays, state_.registration, state_.header.data(),
                           outputName, source_,       state_.readAhead};
  report.bands = RunBandStage(context, sourcePath, report.channels, report.start);
}

} // namespace pyx
