// k7.exe writes no report: the figures need FFTW, which its build does not link. The subcommand
// says so in one line.
#include "tools/k7/cli/commands.h"
#include "tools/k7/cli/messages.h"

namespace pyx::k7 {

int RunReport(const ExportOptions& options) {
  Complain(options.out + ": this build of k7 writes no report; use the native k7");
  return kExitUsage;
}

} // namespace pyx::k7
