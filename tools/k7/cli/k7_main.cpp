// k7: the companion of the import plug-in on the command line. It runs the plug-in's own core
// in-process, so it says exactly what the host would receive and why:
//   k7 inspect PATH... [--json|--summary]             the station row, the header, every band's
//                                                     segments and end
//   k7 export PATH... --to mseed|csv --out DIR        the recordings in archive formats
//   k7 plot PATH --band B --out FILE.png              one band as a figure
// PATH is a .mtb recording or a folder of them. Exit statuses are in tools/k7/commands.h.
#include <CLI/CLI.hpp>

#include <cstdint>
#include <cstdio>
#include <exception>
#include <map>
#include <string>

#include "tools/k7/cli/commands.h"
#include "tools/k7/cli/number_options.h"
#include "tools/k7/export/export_plan.h"

namespace {

constexpr const char* kRecursiveHelp =
    "a folder's recordings in its folders too, every .mtb below it in path order (symbolic links "
    "to folders are not followed)";

// CLI11's messages are one line each; the hint that follows them by default is left out.
int UsageError(const CLI::Error& e) {
  pyx::k7::Complain(e.what());
  return pyx::k7::kExitUsage;
}

// The correction of a known offset of the instrument's clock (README, "Times").
void AddClockOffset(CLI::App& command, std::int64_t& offset) {
  command
      .add_option("--clock-offset", offset,
                  "seconds added to every time written or shown (e.g. -18 where the instrument "
                  "writes GPS time); default 0")
      ->check(pyx::k7::ClockOffsetSeconds());
}

int Run(int argc, char** argv) {
  using namespace pyx::k7;
  CLI::App app{"k7: see inside Melvane K7 recordings, say why and where an import stops, and "
               "take the recordings to archive formats"};
  app.require_subcommand(1);

  InspectOptions inspect;
  CLI::App* inspectCommand = app.add_subcommand(
      "inspect", "For each recording: the station row, the recording, per band what was "
                 "delivered, its segments in time with every gap and overlap, and where and why "
                 "the band ended; last what the host receives");
  inspectCommand->add_option("PATH", inspect.paths, "a .mtb recording, or a folder of them")
      ->required();
  CLI::Option* json = inspectCommand->add_flag("--json", inspect.json,
                                               "one JSON document (docs/k7-inspect-json.md)");
  inspectCommand
      ->add_flag("--summary", inspect.summary,
                 "one CSV line per recording for a field log (columns in the README)")
      ->excludes(json);
  AddClockOffset(*inspectCommand, inspect.clockOffset);
  inspectCommand->add_flag("--recursive", inspect.recursive, kRecursiveHelp);

  ExportOptions exportOptions;
  ExportOptionNames names;
  CLI::App* exportCommand = app.add_subcommand(
      "export", "Write the recordings as miniSEED 2 with StationXML, or as CSV, into a folder");
  exportCommand->add_option("PATH", exportOptions.paths, "a .mtb recording, or a folder of them")
      ->required();
  exportCommand->add_option("--to", names.to, "mseed or csv")->required();
  exportCommand->add_option("--out", exportOptions.out, "the output folder (must exist)")
      ->required();
  exportCommand->add_option(
      "--layout", names.layout,
      "flat: every file in the output folder (default); sds: miniSEED day files in the SeisComP "
      "Data Structure, YEAR/NET/STA/CHAN.D/NET.STA.LOC.CHAN.D.YEAR.DAY");
  std::string bands, start, end;
  CLI::Option* bandsOption = exportCommand->add_option(
      "--bands", bands, "only these bands, e.g. 1,3-5 (default: all five)");
  CLI::Option* startOption = exportCommand->add_option(
      "--start", start,
      "only the samples from this UTC time on, ISO 8601 (2019-05-12T10:30:00.25Z; a date alone is "
      "its midnight)");
  CLI::Option* endOption =
      exportCommand->add_option("--end", end, "only the samples before this UTC time, ISO 8601");
  exportCommand->add_option("--network", exportOptions.network,
                            "network code of the miniSEED streams (default XX)");
  exportCommand
      ->add_option("--jobs", exportOptions.jobs,
                   "workers, each exporting one band of a recording at a time (default: one per "
                   "processor)")
      ->check(WholeNumber(1));
  exportCommand->add_flag("--overwrite", exportOptions.overwrite,
                          "replace outputs that exist: each recording's whole set, the files of "
                          "an earlier set it no longer has removed (without it, an output that "
                          "exists stops the run before anything is written)");
  exportCommand->add_flag("--recursive", exportOptions.recursive, kRecursiveHelp);
  AddClockOffset(*exportCommand, exportOptions.clockOffset);
  exportCommand->add_option("--stations", exportOptions.stations,
                            "CSV of the stations' positions (station, latitude, longitude, "
                            "elevation; line, depth, declination, site), needed for StationXML");
  exportCommand->add_option("--coil-calibration", exportOptions.coilCalibration,
                            "folder of magnetic sensor calibrations, SERIAL.csv each (frequency "
                            "in Hz, amplitude in mV/nT, phase in degrees)");
  exportCommand->add_option(
      "--units", names.units,
      "CSV values: host (mV at the digitiser, as the host receives them; default) or physical "
      "(mV/km for electric channels, mV at the sensor for magnetic ones)");

  PlotOptions plot;
  CLI::App* plotCommand = app.add_subcommand(
      "plot", "Draw one band of a recording: a panel per channel on a shared UTC time axis");
  plotCommand->add_option("PATH", plot.path, "a .mtb recording")->required();
  plotCommand->add_option("--band", plot.band, "band number 1 to 5 (15 Hz to 192 kHz)")
      ->required()
      ->check(WholeNumber(1, 5, "a band number"));
  plotCommand->add_option("--out", plot.out, "the PNG file to write")->required();
  plotCommand->add_option("--width", plot.width, "width in pixels (default 1600)")
      ->check(WholeNumber(200, 20000));
  plotCommand->add_flag("--overwrite", plot.overwrite,
                        "replace the PNG file if it exists (without it, it stops the run)");
  AddClockOffset(*plotCommand, plot.clockOffset);

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    if (e.get_exit_code() == 0) return app.exit(e);
    return UsageError(e);
  }

  if (*inspectCommand) return RunInspect(inspect);
  if (*exportCommand) {
    const std::string wrong = ReadExportOptionNames(names, exportOptions);
    if (!wrong.empty()) {
      Complain(wrong);
      return kExitUsage;
    }
    if (bandsOption->count() > 0) exportOptions.bands = bands;
    if (startOption->count() > 0) exportOptions.start = start;
    if (endOption->count() > 0) exportOptions.end = end;
    return RunExport(exportOptions);
  }
  return RunPlot(plot);
}

} // namespace

// Nothing leaves k7 as an exception (memory that ran out, a failure of the system's threads):
// the stack unwinds, so the destructors run and an export's temporary files go with them, and
// the reason is said in one line.
int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "k7: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "k7: an unknown failure\n");
  }
  return pyx::k7::kExitIncomplete;
}
