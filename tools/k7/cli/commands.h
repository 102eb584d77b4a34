// The subcommands of k7, each run after its command line was read. Exit statuses: 0 when every
// byte of every band file present was imported and all five band files of every recording
// exist; 1 when anything was not (a skipped recording, a band that ended early, a missing band
// file, an output that could not be written); 2 for a usage error or an unusable argument.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/k7/cli/messages.h" // every subcommand's messages, for the command line too
#include "tools/k7/export/export_options.h"
#include "tools/k7/run/whole_number.h"

namespace pyx::k7 {

inline constexpr int kExitComplete = 0;
inline constexpr int kExitIncomplete = 1;
inline constexpr int kExitUsage = 2;

struct InspectOptions {
  std::vector<std::string> paths;
  bool json = false;
  bool summary = false;         // one CSV line per recording
  std::int64_t clockOffset = 0; // seconds added to every time shown but the host's
  bool recursive = false;       // a folder's recordings in its folders too
};
int RunInspect(const InspectOptions& options);

int RunExport(const ExportOptions& options);

// k7 report: the export's options it shares, read by their rows (docs/k7-report.md).
int RunReport(const ExportOptions& options);

struct PlotOptions {
  std::string path;
  int band = 1;
  std::string out;
  int width = 1600;
  std::int64_t clockOffset = 0; // seconds added to every time shown
  bool overwrite = false;       // replace an existing output
};
int RunPlot(const PlotOptions& options);

} // namespace pyx::k7
