/*
 * Lists the band names in order 1 to 5, then StationXML for miniSEED only: six names there, five
 * otherwise.
 */
#include "tools/k7/output/output_set.h"

#include "tools/k7/output/output_names.h"

namespace pyx::k7 {

std::vector<std::string> OutputSet(const std::string& base, ExportFormat format) {
  std::vector<std::string> names;
  for (int band = 1; band <= 5; ++band)
    names.push_back(BandOutputName(base, band, format));
  if (format == ExportFormat::kMiniSeed) names.push_back(StationXmlName(base));
  return names;
}

} // namespace pyx::k7
