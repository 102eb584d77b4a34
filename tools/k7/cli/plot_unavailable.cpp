// k7.exe draws no plots: its build has no cairo. The subcommand says so in one line.
#include "tools/k7/cli/commands.h"
#include "tools/k7/cli/messages.h"

namespace pyx::k7 {

int RunPlot(const PlotOptions& options) {
  Complain(options.out + ": this build of k7 draws no plots; use the native k7");
  return kExitUsage;
}

} // namespace pyx::k7
