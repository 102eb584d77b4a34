// The report's pages: self-contained HTML with every figure inline as SVG (svg_figures.h), a
// print stylesheet, no script and nothing fetched. The first page (index.html) holds the map of the
// stations (where the station table places them), the timeline of every station's bands, the
// table of stations and the list of channels that look wrong, each linking to its station's
// page; a station's page (stations/NAME.html) holds per recording and band its segments, gaps and
// overlaps, its densities, coherences and channels' health.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/k7/report/survey_figures.h"
#include "tools/k7/report/suspect_channels.h"

namespace pyx::k7 {

// Every time shown moved by `clockOffset` seconds; `window` the figures' (--start, --end).
std::string IndexPage(const std::vector<RecordingSection>& survey,
                      const std::vector<SuspectChannel>& suspects, std::int64_t clockOffset,
                      const TimeWindow& window);

// The page of the station of recording `first`, holding every recording with that page.
std::string StationPage(const std::vector<RecordingSection>& survey, std::size_t first,
                        const std::vector<SuspectChannel>& suspects, std::int64_t clockOffset,
                        const TimeWindow& window);

} // namespace pyx::k7
