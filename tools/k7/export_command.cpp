#include "tools/k7/commands.h"
namespace pyx::k7 {
int RunExport(const ExportOptions&) {
  Complain("export: not built yet");
  return kExitUsage;
}
} // namespace pyx::k7
