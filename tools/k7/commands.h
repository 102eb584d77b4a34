// The subcommands of k7, each run after its command line was read. Exit statuses: 0 when every
// byte of every band file present was imported and all five band files of every recording
// exist; 1 when anything was not (a skipped recording, a band that ended early, a missing band
// file, an output that could not be written); 2 for a usage error or an unusable argument.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pyx::k7 {

inline constexpr int kExitComplete = 0;
inline constexpr int kExitIncomplete = 1;
inline constexpr int kExitUsage = 2;

// The largest clock offset k7 takes, in seconds (about 31 years; a GPS receiver's week count
// rolling over puts its clock 619,315,200 s back).
inline constexpr std::int64_t kMaxClockOffset = 1000000000;

struct InspectOptions {
  std::vector<std::string> paths;
  bool json = false;
  bool summary = false;         // one CSV line per recording
  std::int64_t clockOffset = 0; // seconds added to every time shown but the host's
  bool recursive = false;       // a folder's recordings in its folders too
};
int RunInspect(const InspectOptions& options);

enum class ExportFormat { kMiniSeed, kCsv };
enum class OutputLayout { kFlat, kSds }; // tools/k7/output_names.h
struct ExportOptions {
  std::vector<std::string> paths;
  ExportFormat format = ExportFormat::kMiniSeed;
  OutputLayout layout = OutputLayout::kFlat;
  std::optional<std::string> bands;      // "1,3-5"; none: all five
  std::optional<std::string> start, end; // ISO 8601 UTC; none: from the first sample, to the last
  std::string out;
  std::string network = "XX";
  int jobs = 0;                 // 0: one per processor
  std::int64_t clockOffset = 0; // seconds added to every time written
  std::string stations;         // --stations FILE.csv: the stations' positions, or empty
  std::string coilCalibration;  // --coil-calibration DIR: the magnetic sensors' tables, or empty
  bool physicalUnits = false;   // --units physical: CSV values in mV/km and the sensor's mV
  bool overwrite = false;       // replace existing outputs (the recording's stale ones removed)
  bool recursive = false;       // a folder's recordings in its folders too
};
int RunExport(const ExportOptions& options);

struct PlotOptions {
  std::string path;
  int band = 1;
  std::string out;
  int width = 1600;
  std::int64_t clockOffset = 0; // seconds added to every time shown
  bool overwrite = false;       // replace an existing output
};
int RunPlot(const PlotOptions& options);

// One line on standard error, "k7: " first.
void Complain(const std::string& line);

} // namespace pyx::k7
