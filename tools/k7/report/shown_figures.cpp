/*
 * Reduces a band's bins to drawn points and median coherences, then frees them; a second call
 * would append further entries built from empty bins.
 */
#include "tools/k7/report/shown_figures.h"

#include "tools/k7/report/suspect_channels.h"

namespace pyx::k7 {

void KeepOnlyShown(BandSection& band) {
  BandFigures& f = band.figures;
  for (ChannelDensity& d : f.densities) {
    band.shownDensities.push_back(PlottedPoints(f.frequencies, d.density, true));
    // The swap frees the storage; clear() would keep the capacity.
    std::vector<double>().swap(d.density);
  }
  for (std::vector<double>& c : f.coherences) {
    band.shownCoherences.push_back(PlottedPoints(f.frequencies, c, false));
    band.medianCoherences.push_back(FiniteMedian(c));
    std::vector<double>().swap(c);
  }
  std::vector<double>().swap(f.frequencies);
}

} // namespace pyx::k7
