// pyxexplain: says why the plug-in would import each recording as it does. It runs the plug-in's
// own converter in-process on each named .mtb file, with a host that accepts every recording,
// and prints what the host never sees: the station stage's answer, the header's channel count
// and start second, and for each band the records delivered and the reason the band ended.
//
//   pyxexplain FILE.mtb ...
#include <cstdio>
#include <string>

#include "bands/band_table.h"
#include "bands/byte_source.h"
#include "import/convert_file.h"
#include "tests/support/host_table.h"
#include "text/fixed_text.h"

namespace {

std::int32_t Accept() {
  return 0;
}
std::int32_t AcceptSamples(const float*, std::int32_t, std::int32_t) {
  return 0;
}
std::int32_t AcceptMark(std::int32_t, std::int32_t, std::int32_t, std::int32_t) {
  return 0;
}
std::int32_t AcceptSeries(const std::uint8_t*, char* reply, std::int32_t, const double*,
                          const char*) {
  reply[0] = 'x';
  return 0;
}

} // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: pyxexplain FILE.mtb ...\n");
    return 2;
  }
  using namespace pyx;
  PYX_HOST host;
  BindHost(host, {.beginFile = &Accept,
                  .putSamples = &AcceptSamples,
                  .endFile = &Accept,
                  .finishImport = &Accept,
                  .registerSeries = &AcceptSeries,
                  .markSegment = &AcceptMark});

  ConverterState state;
  FileByteSource files;
  RecordingConverter converter(host, state, files);
  FixedText outputName(kPathWidth);
  for (int i = 1; i < argc; ++i) {
    FixedText entry(kPathWidth);
    Assign(entry, argv[i]);
    converter.ConvertFile(entry.view(), outputName);
    const ConversionReport& r = state.report;
    std::printf("%s\n  station row: %s\n", argv[i], ToString(r.station));
    if (!r.headerBuilt) continue;
    std::printf("  channels %d, start second %d\n", r.channels, r.start);
    if (r.channels < 1) {
      std::printf("  no channel: no band file is read\n");
      continue;
    }
    std::printf("  registered: %s\n", r.bands.registered ? "yes" : "no (band 1 gave no record)");
    for (int b = 1; b <= kBandCount; ++b) {
      const BandReport& band = r.bands.bands[b - 1];
      std::printf("  band %d (file digit %d): %d records delivered, ended: %s\n", b, BandDigit(b),
                  band.delivered, ToString(band.end));
    }
    if (r.interrupted) std::printf("  interrupted: out of memory\n");
  }
  return 0;
}
