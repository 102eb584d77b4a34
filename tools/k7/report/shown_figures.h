// What the pages and the list of wrong channels show of a band's frequency bins, kept once
// report.json has every bin: each channel's density and each pair's coherence as the figures
// draw them (plotted_points.h) and each pair's median coherence. The bins themselves go, so that
// a report's memory grows with its recordings and bands, never with the samples.
#pragma once

#include "tools/k7/report/survey_figures.h"

namespace pyx::k7 {

void KeepOnlyShown(BandSection& band);

} // namespace pyx::k7
