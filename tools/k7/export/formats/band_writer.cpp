/*
 * Makes the flat layout's file for a band; if it did not open, the reason is taken from it before
 * it is destroyed and null returned.
 */
#include "tools/k7/export/formats/band_writer.h"

#include "tools/k7/output/output_names.h"

namespace pyx::k7 {

std::unique_ptr<OutputFile> OpenBandFile(const BandWriterRequest& request, ExportFormat format,
                                         std::string& problem) {
  auto file = std::make_unique<OutputFile>(
      request.out, BandOutputName(request.base, request.band, format), request.temporaryOwner);
  if (file->ok()) return file;
  problem = CannotWrite(*file);
  return nullptr;
}

} // namespace pyx::k7
