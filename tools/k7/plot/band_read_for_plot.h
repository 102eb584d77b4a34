// The read of one band for its figure: the plug-in's converter over that band's file alone, its
// values gathered into the figure's summary as they are delivered, each segment's start moved by
// the clock offset; and the figure's texts from the recording's one read of its station row.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "tools/k7/plot/band_plot.h"
#include "tools/k7/run/recording_inspection.h"
#include "tools/k7/run/valid_text.h"

namespace pyx::k7 {

struct BandReadForPlot {
  Inspection inspection;                // the run and its account (why it was skipped, if it was)
  std::unique_ptr<BandSummary> summary; // null where the band's file was not opened
};

// Reads band `band` of the recording at `path` with the caller's converter state; `stop` set
// ends the read (the band file's next read fails).
BandReadForPlot ReadBandForPlot(const std::string& path, int band, std::int64_t clockOffset,
                                ConverterState& state, const std::atomic<bool>& stop);

// The figure's title and channel labels: the line as valid text (`replaced` says where it had to
// be made so), the station as the database stores it (not the header's 32-bit reading of it),
// the band and its rate, the start moved by the clock offset and the offset where there is one
// ("... start 2019-05-12 10:30:03 UTC (clock offset +3 s)"); each channel's name and the unit of
// the values the host receives ("Ex [mV at digitiser]").
PlotText PlotTexts(const BandReadForPlot& read, int band, std::int64_t clockOffset,
                   ReplacedTexts& replaced);

} // namespace pyx::k7
