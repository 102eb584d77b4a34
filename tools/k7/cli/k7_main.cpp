// k7: the companion of the import plug-in on the command line. It runs the plug-in's own core
// in-process, so it says exactly what the host would receive and why:
//   k7 inspect PATH... [--json|--summary]             the station row, the header, every band's
//                                                     segments and end
//   k7 export PATH... --to mseed|csv --out DIR        the recordings in archive formats
//   k7 plot PATH --band B --out FILE.png              one band as a figure
//   k7 report PATH... --out DIR                       a data-quality report (HTML, report.json)
// PATH is a .mtb recording or a folder of them. Exit statuses are in tools/k7/cli/commands.h.
#include <CLI/CLI.hpp>

#include <cstdint>
#include <cstdio>
#include <exception>
#include <map>
#include <string>

#include "tools/k7/cli/commands.h"
#include "tools/k7/cli/export_command_line.h"
#include "tools/k7/cli/number_options.h"
#include "tools/k7/export/export_option_table.h"

namespace {

// CLI11's messages are one line each; the hint that follows them by default is left out.
int UsageError(const CLI::Error& e) {
  pyx::k7::Complain(e.what());
  return pyx::k7::kExitUsage;
}

// The correction of a known offset of the instrument's clock (README, "Times").
void AddClockOffset(CLI::App& command, std::int64_t& offset) {
  command.add_option("--clock-offset", offset, pyx::k7::kClockOffsetHelp)
      ->transform(pyx::k7::ClockOffsetSeconds());
}

// Each subcommand registers its own options into its options, and says whether it was named.
CLI::App* AddInspect(CLI::App& app, pyx::k7::InspectOptions& inspect) {
  using namespace pyx::k7;
  CLI::App* command = app.add_subcommand(
      "inspect", "For each recording: the station row, the recording, per band what was "
                 "delivered, its segments in time with every gap and overlap, and where and why "
                 "the band ended; last what the host receives");
  command->add_option("PATH", inspect.paths, "a .mtb recording, or a folder of them")->required();
  CLI::Option* json =
      command->add_flag("--json", inspect.json, "one JSON document (docs/k7-inspect-json.md)");
  command
      ->add_flag("--summary", inspect.summary,
                 "one CSV line per recording for a field log (columns in the README)")
      ->excludes(json);
  AddClockOffset(*command, inspect.clockOffset);
  command->add_flag("--recursive", inspect.recursive, kRecursiveHelp);
  return command;
}

// k7 export's options, one for each row of export/export_option_table.h.
CLI::App* AddExport(CLI::App& app, pyx::k7::ExportOptions& options,
                    pyx::k7::ExportCommandLine& line) {
  CLI::App* command = app.add_subcommand(
      "export", "Write the recordings as miniSEED 2 with StationXML, or as CSV, into a folder");
  command->add_option("PATH", options.paths, "a .mtb recording, or a folder of them")->required();
  line.AddTo(*command);
  return command;
}

// k7 report's options: those of the export's table it shares, made from the same rows.
CLI::App* AddReport(CLI::App& app, pyx::k7::ExportOptions& options,
                    pyx::k7::ExportCommandLine& line) {
  CLI::App* command = app.add_subcommand(
      "report", "Write a data-quality report of the recordings into a folder: index.html, a "
                "page per station and report.json (densities, coherences, channel health)");
  command->add_option("PATH", options.paths, "a .mtb recording, or a folder of them")->required();
  line.AddTo(*command,
             {{"out", ""},
              {"bands", ""},
              {"jobs", "workers, each reading one band of a recording at a time and measuring the "
                       "stretches of samples every read gathers (default: one per processor)"},
              {"overwrite", "replace the report's files that exist (index.html, report.json, "
                            "the stations' pages); without it, one that exists stops the run "
                            "before anything is written"},
              {"recursive", ""},
              {"start", "the figures' first time, ISO 8601 UTC (2019-05-12T10:30:00Z; default: "
                        "each band's first sample); every band and segment is still shown"},
              {"end", "the time after the figures' last sample, ISO 8601 UTC (default: after "
                      "each band's last sample)"},
              {"clock-offset", ""},
              {"stations", "CSV of the stations' positions (station, latitude, longitude, "
                           "elevation; line, depth, declination, site), for the map"},
              {"coil-calibration", ""}});
  return command;
}

CLI::App* AddPlot(CLI::App& app, pyx::k7::PlotOptions& plot) {
  using namespace pyx::k7;
  CLI::App* command = app.add_subcommand(
      "plot", "Draw one band of a recording: a panel per channel on a shared UTC time axis");
  command->add_option("PATH", plot.path, "a .mtb recording")->required();
  command->add_option("--band", plot.band, "band number 1 to 5 (15 Hz to 192 kHz)")
      ->required()
      ->transform(WholeNumber(1, 5, "a band number"));
  command->add_option("--out", plot.out, "the PNG file to write")->required();
  command->add_option("--width", plot.width, "width in pixels (default 1600)")
      ->transform(WholeNumber(200, 20000));
  command->add_flag("--overwrite", plot.overwrite,
                    "replace the PNG file if it exists (without it, it stops the run)");
  AddClockOffset(*command, plot.clockOffset);
  return command;
}

int Run(int argc, char** argv) {
  using namespace pyx::k7;
  CLI::App app{"k7: see inside Melvane K7 recordings, say why and where an import stops, and "
               "take the recordings to archive formats"};
  app.require_subcommand(1);
  InspectOptions inspect;
  ExportOptions exportOptions = DefaultExportOptions();
  ExportCommandLine exportLine;
  PlotOptions plot;
  ExportOptions reportOptions = DefaultExportOptions();
  ExportCommandLine reportLine;
  const CLI::App* inspectCommand = AddInspect(app, inspect);
  const CLI::App* exportCommand = AddExport(app, exportOptions, exportLine);
  const CLI::App* reportCommand = AddReport(app, reportOptions, reportLine);
  AddPlot(app, plot);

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
    const std::string wrong = exportLine.Read(exportOptions);
    if (!wrong.empty()) {
      Complain(wrong);
      return kExitUsage;
    }
    return RunExport(exportOptions);
  }
  if (*reportCommand) {
    const std::string wrong = reportLine.Read(reportOptions);
    if (!wrong.empty()) {
      Complain(wrong);
      return kExitUsage;
    }
    return RunReport(reportOptions);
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
