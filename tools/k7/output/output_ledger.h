// The ledger of an export task that a cluster may run again. A task whose process is killed (a
// worker lost) is run again by another process: what the first attempt committed before it died
// is this run's own output, which the new attempt may replace, where any other file of that name
// must stay. The ledger holds the outputs each attempt was about to commit, in a file of the
// output folder under a temporary name of the task's owner tag, written before the commits
// (only for names that did not exist then, so a file the run did not write never enters it), and
// read by the next attempt. An SDS day file that is there already is replaced by one merged with
// it: before the first such commit of the task, the file as it was is kept under a name of the
// task's beside it (a link to it, or a copy where the file system makes none), and the ledger
// says where, so that a later attempt merges with the day file as it was before the task, not
// with what a killed attempt made of it. The run removes the ledger and the kept files with its
// other temporary files when it ends.
//
//   .k7-OWNER.ledger.part    the paths, each ended by a NUL byte, appended as attempts commit;
//                            a kept file as three entries: ">", the path, where it is kept
//   .k7-OWNER.kept-PID-N.part  a day file as it was before the task
#pragma once

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tools/k7/output/output_kinds.h"

namespace pyx::k7 {

// What RecordingExport asks of a ledger (ExportSettings::ledger).
class OutputLedger {
public:
  virtual ~OutputLedger() = default;
  // Before the files at `paths` are committed: empty when they are recorded, else why not.
  virtual std::string Committing(const std::vector<std::string>& paths) = 0;
  // Whether the file at `path` was committed (or about to be) by an earlier attempt.
  virtual bool Earlier(const std::string& path) const = 0;
  // Before the file at `path`, there already, is replaced by one merged with it: it is kept as
  // it is (unless an attempt kept it before) and recorded; empty when it is, else why not.
  virtual std::string Keeping(const std::string& path) = 0;
  // Where the file at `path` is kept as it was before the task's first attempt replaced it;
  // empty where it is not.
  virtual std::string Kept(const std::string& path) const = 0;
};

// Removes the temporary files of `owner` (as IsTemporaryOf has it, output_files.h) wherever an
// export into `out` puts files: the folder itself and, with the SDS layout, the stream folders
// of `stations` under `network` (YEAR/NET/STA/CHAN.D, tools/k7/output_names.h), for any year.
// The number removed. Nothing but the owner's temporary names is touched.
std::size_t RemoveExportTemporaries(const std::string& out, OutputLayout layout,
                                    const std::string& network,
                                    const std::vector<std::string>& stations,
                                    const std::string& owner);

// The ledger's file name for the task tagged `owner`.
std::string LedgerName(const std::string& owner);

class TaskLedger final : public OutputLedger {
public:
  // Reads what the earlier attempts of the task left in `folder` (none: the first attempt) and
  // opens the ledger for this one.
  TaskLedger(const std::string& folder, const std::string& owner);
  TaskLedger(const TaskLedger&) = delete;
  TaskLedger& operator=(const TaskLedger&) = delete;
  ~TaskLedger() override;

  // An earlier attempt of the task left its ledger: this one runs again.
  bool rerun() const { return rerun_; }
  // Why the ledger cannot be written; empty while it can.
  const std::string& problem() const { return problem_; }

  std::string Committing(const std::vector<std::string>& paths) override;
  bool Earlier(const std::string& path) const override { return earlier_.count(path) > 0; }
  std::string Keeping(const std::string& path) override;
  std::string Kept(const std::string& path) const override;

private:
  std::string path_;
  std::string owner_;
  std::set<std::string> earlier_;
  std::map<std::string, std::string> kept_; // a replaced file, where it is kept
  std::FILE* file_ = nullptr;
  bool rerun_ = false;
  std::string problem_;
};

} // namespace pyx::k7
