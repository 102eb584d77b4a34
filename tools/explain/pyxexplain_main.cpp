// pyxexplain: says why the plug-in would import each recording as it does. It runs the plug-in's
// own converter in-process on each named .mtb file, with a host that accepts every recording,
// and prints what the host never sees: the station stage's answer (with SQLite's own message
// when it failed), the header's channel count and start second, and for each band the records
// delivered and the reason the band ended.
//
//   pyxexplain FILE.mtb ...
#include <cstdio>
#include <string>

#include "bands/byte_source.h"
#include "import/convert_file.h"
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
  void* table[kHostSlotCount] = {};
  table[kSlotBeginFile - 1] = reinterpret_cast<void*>(&Accept);
  table[kSlotPutSamples - 1] = reinterpret_cast<void*>(&AcceptSamples);
  table[kSlotEndFile - 1] = reinterpret_cast<void*>(&Accept);
  table[kSlotFinishImport - 1] = reinterpret_cast<void*>(&Accept);
  table[kSlotRegisterSeries - 1] = reinterpret_cast<void*>(&AcceptSeries);
  table[kSlotMarkSegment - 1] = reinterpret_cast<void*>(&AcceptMark);
  PYX_HOST host;
  host.Bind(kHostTableVersion, table, kHostSlotCount);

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
    if (!state.database.message.empty()) {
      std::printf("  SQLite: %s\n", state.database.message.c_str());
    }
    if (!r.headerBuilt) continue;
    std::printf("  channels %d, start second %d\n", r.channels, r.start);
    if (r.channels < 1) {
      std::printf("  no channel: no band file is read\n");
      continue;
    }
    std::printf("  registered: %s\n", r.bands.registered ? "yes" : "no (band 1 gave no record)");
    for (int b = 0; b < 5; ++b) {
      const BandReport& band = r.bands.bands[b];
      std::printf("  band %d (file digit %d): %d records delivered, ended: %s\n", b + 1, 5 - b,
                  band.delivered, ToString(band.end));
    }
    if (r.interrupted) std::printf("  interrupted: out of memory\n");
  }
  return 0;
}
