// k7 plot: one band of a recording as a PNG figure, from the values the host receives. Only that
// band's file is read, once.
#include <atomic>
#include <cstdio>

#include <sqlite3.h>

#include "platform/run_termination.h"

#include "tools/k7/cli/commands.h"
#include "tools/k7/cli/messages.h"
#include "tools/k7/output/output_files.h"
#include "tools/k7/output/output_safety.h"
#include "tools/k7/plot/band_read_for_plot.h"
#include "tools/k7/run/band_end_text.h"
#include "tools/k7/run/recording_paths.h"

#include <filesystem>

namespace pyx::k7 {
namespace {

// The output file checked before the recording is read: the one line that refuses it, or empty.
std::string CheckPlotOutput(const RecordingList& recordings, const std::string& folder,
                            const std::filesystem::path& out, bool overwrite) {
  const std::string name = out.filename().string();
  // A path ending in a separator, such as "plots/", has an empty file name.
  if (name.empty() || name == "." || name == "..") return out.string() + ": no file name";
  const OutputFolderProbe probe = ProbeOutputFolder(folder);
  if (!probe.problem.empty()) return out.string() + ": " + folder + ": " + probe.problem;
  PlannedOutputs plan;
  // For a bare "fig.png" the probe looks at "." while the plan gets an empty folder.
  plan.folder = out.has_parent_path() ? folder : "";
  plan.recordings = &recordings;
  // The same name whatever the index, as there is one output. It is captured by reference, so the
  // plan must not outlive this function.
  plan.namesOf = [&name](std::size_t) { return std::vector<std::string>{name}; };
  plan.overwrite = overwrite;
  plan.namesIgnoreCase = probe.namesIgnoreCase;
  return CheckPlannedOutputs(plan);
}

// The one recording the plot is of, and its output checked, before anything is read: the lines
// that refuse them (paths.problems, or `refused`), else none.
RecordingPaths PlotInput(const PlotOptions& options, std::string& refused) {
  RecordingPaths paths = ExpandRecordingPaths({options.path});
  if (!paths.problems.empty()) return paths;
  // A folder will do as long as it expands to one recording; RunPlot takes the front of the list
  // and relies on this count.
  if (paths.recordings.size() != 1) {
    refused = options.path + ": names " + std::to_string(paths.recordings.size()) +
              " recordings; plot takes one";
    return paths;
  }
  const std::filesystem::path out(options.out);
  const std::string folder = out.has_parent_path() ? out.parent_path().string() : ".";
  refused = CheckPlotOutput(paths.recordings, folder, out, options.overwrite);
  return paths;
}

} // namespace

int RunPlot(const PlotOptions& options) {
  std::string refused;
  const RecordingPaths paths = PlotInput(options, refused);
  for (const PathProblem& p : paths.problems)
    Complain(p.Line());
  if (!refused.empty()) Complain(refused);
  if (!paths.problems.empty() || !refused.empty()) return kExitUsage;
  const std::string path = paths.recordings.front();
  namespace fs = std::filesystem;
  const fs::path out(options.out);
  const std::string folder = out.has_parent_path() ? out.parent_path().string() : ".";
  std::atomic<bool> stop{false};
  // Set up after the checks and before the long read. From here the flag has to be tested by hand,
  // which is done after the read and again before the commit.
  RedirectTerminationRequests(stop);

  sqlite3_initialize();
  ConverterState state;
  const BandReadForPlot read =
      ReadBandForPlot(path, options.band, options.clockOffset, state, stop);
  // Everything below works from `read`, so SQLite can be shut down here once, ahead of the many
  // returns.
  sqlite3_shutdown();
  const auto interrupted = [] {
    TerminationCleanupDone();
    Complain("interrupted: nothing written");
    return kExitIncomplete;
  };
  // Tested before the result is looked at, so that a read cut short by a stop is not reported as a
  // fault of the recording.
  if (stop.load()) return interrupted();
  const Inspection& in = read.inspection;
  if (!in.SkipReason().empty()) {
    Complain(in.SkipLine() + "; nothing to plot");
    return kExitIncomplete;
  }
  // Bands are numbered from 1 and the array from 0, so band 5 is bands[4]; the command line has
  // already held the number to 1 to 5.
  const BandReport& report = in.run.report.bands.bands[options.band - 1];
  if (read.summary == nullptr || read.summary->scans() == 0) {
    Complain(path + ": band " + std::to_string(options.band) +
             " delivered nothing: " + DescribeEnd(report));
    return kExitIncomplete;
  }
  ReplacedTexts replaced;
  const PlotText text = PlotTexts(read, options.band, options.clockOffset, replaced);
  const std::string png = DrawBandPlot(*read.summary, text, options.width);
  if (png.empty()) {
    Complain(options.out + ": the figure could not be drawn");
    return kExitIncomplete;
  }
  OutputFile file(folder, out.filename().string());
  file.Write(png);
  // The last point at which a stop is obeyed: the file is discarded first, so that "nothing
  // written" is true.
  if (stop.load()) {
    file.Discard();
    return interrupted();
  }
  // The overwrite choice is passed again because a file of that name may have appeared since
  // CheckPlotOutput looked.
  if (!file.Commit(options.overwrite)) {
    Complain(options.out + ": cannot be written: " + file.error());
    return kExitIncomplete;
  }
  std::printf("%s\n", file.path().c_str());
  std::fflush(stdout);
  if (!replaced.empty()) Complain(replaced.Note(file.path()));
  // A band that ended early still leaves its figure, drawn from what was delivered, and its path
  // on standard output; the status 1 tells a script that the figure does not show the whole band.
  if (report.end != BandEnd::kEndOfFile) {
    Complain(path + ": band " + std::to_string(options.band) +
             " ended early: " + DescribeEnd(report));
    return kExitIncomplete;
  }
  return kExitComplete;
}

} // namespace pyx::k7
