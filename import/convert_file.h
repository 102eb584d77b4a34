// ConvertFile: the fixed chain of stages that turns one recording into host calls.
//   1. blank the output name and release the previous recording's raw block;
//   2. read the station row from the recording database;
//   3. build the series header and read back its channel count N and start second T; N < 1 ends
//      the conversion;
//   4. the band stage: registration, segment marks and sample blocks.
#pragma once

#include <string_view>

#include "bands/band_stage.h"
#include "bands/read_ahead.h"
#include "bands/registration.h"
#include "bands/sample_arrays.h"
#include "contract/pyx_host.h"
#include "import/batch_driver.h"
#include "station/series_header.h"
#include "station/station_reader.h"
#include "station/station_record.h"

namespace pyx {

// How the last conversion went: the station stage's answer, the header's N and T, and why each
// band ended. The host never sees this; tests and diagnostics do.
struct ConversionReport {
  StationReadResult station = StationReadResult::kRead;
  bool headerBuilt = false;
  std::int32_t channels = 0;
  std::int32_t start = 0;
  BandStageReport bands;
  bool interrupted = false; // an allocation failed (std::bad_alloc) and ended the conversion

  // Whether memory ran out on the way, wherever that ended the conversion.
  bool OutOfMemory() const {
    return interrupted || station == StationReadResult::kOutOfMemory || bands.outOfMemory;
  }
};

// The converter's storage, kept between conversions.
struct ConverterState {
  StationDatabase database;
  StationRecord station;
  SeriesHeader header{};
  SampleArrays arrays;
  ReadAheadBuffer readAhead;
  Registration registration;
  ConversionReport report;
  // Set by a program beside the plug-in that has read the recording's station row already
  // (ReadStation): the converter takes that read in place of its own. The plug-in never sets it.
  const StationReading* given = nullptr;
};

class RecordingConverter final : public FileConverter {
public:
  RecordingConverter(const PYX_HOST& host, ConverterState& state, ByteSource& source)
      : host_(host), state_(state), source_(source) {}
  void ConvertFile(std::string_view sourcePath, FixedText& outputName) override;

private:
  void RunStages(std::string_view sourcePath, FixedText& outputName);

  const PYX_HOST& host_;
  ConverterState& state_;
  ByteSource& source_;
};

} // namespace pyx
