// What an export writes, as the names of its output files tell it: the format of the files and
// their layout in the output folder (output_names.h).
#pragma once

namespace pyx::k7 {

enum class ExportFormat { kMiniSeed, kCsv };
enum class OutputLayout { kFlat, kSds };

} // namespace pyx::k7
