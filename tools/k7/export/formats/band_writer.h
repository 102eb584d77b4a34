// The writer of one band of a recording in one export format: what every format's writer does
// with the samples the converter delivers for the band, segment by segment. The export feeds it
// call by call and never asks which format it writes; each format makes its own from a
// BandWriterRequest (its row in export_formats.h says how).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tools/k7/export/formats/channel_units.h"
#include "tools/k7/export/tables/coil_calibration.h"
#include "tools/k7/output/output_files.h"
#include "tools/k7/output/output_kinds.h"
#include "tools/k7/run/recording_inspection.h"

namespace pyx::k7 {

class SdsDayFiles;

class BandWriter {
public:
  BandWriter() = default;
  virtual ~BandWriter() = default;
  BandWriter(const BandWriter&) = delete;
  BandWriter& operator=(const BandWriter&) = delete;

  // Ends the current segment and starts the next one at `seconds` (since 1970-01-01 UTC).
  virtual void StartSegment(std::int64_t seconds) = 0;
  // One record's scans, channel index fastest: the raw words of the band file and the values the
  // host receives for them; a format takes what it writes.
  virtual void Append(const std::int32_t* words, const float* values, std::int32_t channels,
                      std::int32_t scans) = 0;
  // Passes over `scans` scans of the segment that are not to be written (outside the time
  // window): the scans after them keep their times.
  virtual void Skip(std::int64_t scans) = 0;
  // Writes everything that is left.
  virtual void Finish() = 0;
  // Why the band's files cannot be complete; empty while all goes well.
  virtual std::string Problem() const = 0;
  // The band's files, in the order they are committed.
  virtual std::vector<OutputFile*> Files() = 0;
  // (SDS) The band's day files, stream by stream; null in the flat layout.
  virtual const SdsDayFiles* DayFiles() const { return nullptr; }
};

// What a band writer is made from: one band of one recording, at the band's first delivered
// record to be written.
struct BandWriterRequest {
  std::string path; // the recording, as named: for the messages that name it
  std::string base; // its base name, for the output names
  int band = 1;
  double rate = 1.0; // samples per second
  OutputLayout layout = OutputLayout::kFlat;
  std::string out;                          // the output folder
  std::string temporaryOwner;               // names the writer in the temporary names (OutputFile)
  std::vector<std::string>* made = nullptr; // (SDS) the folders made for the files go here
  const HeaderFields* header = nullptr;
  std::vector<std::string> channels; // the channel codes, one per channel of the header
  std::string network;               // the stream codes' network and station
  std::string station;
  ValueUnits units = ValueUnits::kHost;    // what values are written in
  const CoilCalibrations* coils = nullptr; // the magnetic sensors' tables, or nullptr
  bool packChannelsAtOnce = false;         // the channels are encoded on threads of their own
};

// The flat layout's one file of the band, named as its format names it; null, with `problem`
// set, when it cannot be made.
std::unique_ptr<OutputFile> OpenBandFile(const BandWriterRequest& request, ExportFormat format,
                                         std::string& problem);

} // namespace pyx::k7
