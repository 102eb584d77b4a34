// k7 inspect: the report of every named recording, as text, as one JSON document or as a CSV
// line each.
#include <cstdio>
#include <filesystem>

#include <sqlite3.h>

#include "platform/terminal.h"
#include "tools/k7/cli/commands.h"
#include "tools/k7/cli/messages.h"
#include "tools/k7/cli/progress_bar.h"
#include "tools/k7/cli/progress_feed.h"
#include "tools/k7/inspect/inspect_json_stream.h"
#include "tools/k7/inspect/inspect_report.h"
#include "tools/k7/inspect/inspect_summary.h"
#include "tools/k7/run/recording_paths.h"

namespace pyx::k7 {

namespace {

// The error_code overload makes a path that cannot be examined count as no folder instead of
// throwing.
bool AnyFolder(const std::vector<std::string>& paths) {
  for (const std::string& p : paths) {
    std::error_code ec;
    if (std::filesystem::is_directory(p, ec)) return true;
  }
  return false;
}

} // namespace

int RunInspect(const InspectOptions& options) {
  const RecordingPaths paths = ExpandRecordingPaths(options.paths, options.recursive);
  // One path with a problem refuses the whole run before any recording is read.
  if (!paths.problems.empty()) {
    for (const PathProblem& p : paths.problems)
      Complain(p.Line());
    return kExitUsage;
  }
  sqlite3_initialize();
  const bool showProgress = AnyFolder(options.paths) && StandardErrorIsTerminal();
  ProgressBar bar(showProgress ? BandBytes(paths.recordings) : 0, "inspect");
  ProgressFeed feed(bar, ProgressFeed::Drawing::kOnEachRead);
  ConverterState state;
  bool complete = true;
  InspectJsonStream json(stdout);
  if (options.summary) std::fputs(SummaryHeader().c_str(), stdout);
  for (const std::string& path : paths.recordings) {
    const Inspection inspection = InspectRecording(path, state, showProgress ? &feed : nullptr);
    // An incomplete recording settles the exit status, but the loop still reports the ones after
    // it.
    complete = complete && inspection.Complete();
    // Ended before the report is printed, since the bar and the report may share one terminal.
    bar.Finish();
    // The JSON and CSV forms hold valid text only; the text report shows odd bytes as \xhh.
    ReplacedTexts replaced;
    if (options.json) {
      json.Add(InspectJson(inspection, options.clockOffset), replaced);
    } else {
      const std::string report = options.summary
                                     ? SummaryLine(inspection, replaced, options.clockOffset)
                                     : InspectText(inspection, options.clockOffset);
      std::fputs(report.c_str(), stdout);
    }
    std::fflush(stdout);
    if (!replaced.empty()) {
      // The text report is never given `replaced`, so a note that is not for --json must be for
      // --summary.
      Complain(replaced.Note(path + (options.json ? ": inspect --json" : ": inspect --summary")));
    }
  }
  bar.Finish();
  if (options.json) json.Finish(complete);
  sqlite3_shutdown();
  // The stream's error flag stays set, so a write that failed for an early recording is still
  // caught here. The status is then 1 even when every recording was complete, because the reader
  // did not get the whole report.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    Complain("standard output: cannot be written");
    return kExitIncomplete;
  }
  return complete ? kExitComplete : kExitIncomplete;
}

} // namespace pyx::k7
