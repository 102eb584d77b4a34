#include "tools/k7/export/formats/export_formats.h"

#include "tools/k7/export/formats/csv_writer.h"
#include "tools/k7/export/formats/mseed_writer.h"

namespace pyx::k7 {

namespace {

constexpr ExportFormatRow kMiniSeedRow{ExportFormat::kMiniSeed, true, &MakeMiniSeedBandWriter};
constexpr ExportFormatRow kCsvRow{ExportFormat::kCsv, false, &MakeCsvBandWriter};

} // namespace

// Every format has its row: a format left out does not compile.
#pragma GCC diagnostic push
#pragma GCC diagnostic error "-Wswitch"
const ExportFormatRow& FormatRow(ExportFormat format) {
  switch (format) {
  case ExportFormat::kMiniSeed:
    return kMiniSeedRow;
  case ExportFormat::kCsv:
    return kCsvRow;
  }
  return kMiniSeedRow;
}
#pragma GCC diagnostic pop

} // namespace pyx::k7
