#include "tools/k7/report/shown_figures.h"

#include "tools/k7/report/suspect_channels.h"

namespace pyx::k7 {

void KeepOnlyShown(BandSection& band) {
  if (!band.figures) return;
  const BandFigures& f = *band.figures;
  for (const ChannelDensity& d : f.densities)
    band.shown.densities.push_back(PlottedPoints(f.frequencies, d.density, true));
  for (const std::vector<double>& c : f.coherences) {
    band.shown.coherences.push_back(PlottedPoints(f.frequencies, c, false));
    band.shown.medianCoherences.push_back(FiniteMedian(c));
  }
  band.figures.reset();
}

} // namespace pyx::k7
