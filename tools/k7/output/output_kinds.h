// What an export writes, as the names of its output files tell it: the format of the files and
// their layout in the output folder (output_names.h), and which StationXML documents it holds.
#pragma once

namespace pyx::k7 {

enum class ExportFormat { kMiniSeed, kCsv };
enum class OutputLayout { kFlat, kSds };
// The StationXML documents of a miniSEED export: one per recording, and with kNetwork (always
// with the SDS layout) the network's one besides.
enum class StationXmlDocuments { kRecording, kNetwork };

} // namespace pyx::k7
