// The table of export formats, one row per format: what the export needs to know of a format
// beyond its band writer, and how the writer is made. The export itself asks the row and never
// the format: a new format is its writer (a BandWriter, band_writer.h) and its row here.
#pragma once

#include <memory>
#include <string>

#include "tools/k7/export/formats/band_writer.h"
#include "tools/k7/output/output_kinds.h"

namespace pyx::k7 {

struct ExportFormatRow {
  ExportFormat format;
  // The recording's StationXML describes the streams written (stationxml_writer.h).
  bool writesStationXml;
  // The band writer of one band of a recording; null, with `problem` set, when its file cannot
  // be made.
  std::unique_ptr<BandWriter> (*makeBandWriter)(const BandWriterRequest& request,
                                                std::string& problem);
};

// The row of `format`.
const ExportFormatRow& FormatRow(ExportFormat format);

} // namespace pyx::k7
