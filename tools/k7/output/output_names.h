// The names k7 export gives its outputs, relative to the output folder, for each layout; every
// output file of a recording is named here and nowhere else, and OutputNames gives a recording's
// whole set from what it holds.
//
//   layout  file                      name
//   flat    a band's file             S01.15Hz.mseed ... S01.192kHz.mseed (or .csv)
//   flat    StationXML                S01.xml
//   sds     a stream's day file       2019/XX/1203/BQ1.D/XX.1203.01.BQ1.D.2019.132
//   sds     StationXML                S01.xml (at the output folder's top)
//   both    the network's StationXML  K7.xml (NET.xml, at the output folder's top; SDS, or flat
//                                     with --stationxml network)
//
// The SDS day file is the SeisComP Data Structure's YEAR/NET/STA/CHAN.TYPE/NET.STA.LOC.CHAN.TYPE.
// YEAR.DAY, with data type D and the day of the year in three digits; its folders are outputs of
// the export too.
#pragma once

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "tools/k7/output/output_kinds.h"
#include "tools/k7/run/stream_codes.h"

namespace pyx::k7 {

// The output file names of a recording whose base name is `base`: "S01.15Hz.mseed", "S01.xml".
std::string BandOutputName(const std::string& base, int band, ExportFormat format);
std::string StationXmlName(const std::string& base);
// The network's StationXML, of every station the run and earlier runs exported: "K7.xml".
std::string NetworkStationXmlName(const std::string& network);
// The day file of a stream for day `day` (days since 1970-01-01 UTC).
std::string SdsDayFileName(const StreamCodes& stream, std::int64_t day);
// The folder part of a day file's name, outermost first: "2019", "2019/XX", ...
std::vector<std::string> SdsFolders(const std::string& dayFileName);

// What a recording's export holds, as far as its names tell.
struct OutputContents {
  OutputLayout layout = OutputLayout::kFlat;
  ExportFormat format = ExportFormat::kMiniSeed;
  std::string base; // the recording's base name
  bool stationXml = false;
  std::array<bool, 5> bands{}; // the flat layout's band files
  struct StreamDays {
    StreamCodes stream;
    std::set<std::int64_t> days;
  };
  std::vector<StreamDays> streams; // the SDS layout's day files
};

struct OutputNameSet {
  std::vector<std::string> files;   // in the order they are committed
  std::vector<std::string> folders; // (SDS) the folders the files lie in, innermost first
};
OutputNameSet OutputNames(const OutputContents& set);

// The path of output `name` in the output folder `out`, with the system's separators.
std::string OutputPath(const std::string& out, const std::string& name);

} // namespace pyx::k7
