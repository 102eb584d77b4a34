#include "tools/k7/commands.h"
namespace pyx::k7 {
int RunPlot(const PlotOptions&) {
  Complain("plot: not built yet");
  return kExitUsage;
}
} // namespace pyx::k7
