// The checks that stand between a run and the first file it writes, so that a run that must not
// write stops before anything is written, in one line:
//   - no output is a file of a recording being read: judged by file identity (the same file by any
//     name, a hard or symbolic link included), and for a name that does not exist yet, by the
//     files the recording's reader would find there (its band files, the database's -journal,
//     -wal and -shm), in the same folder;
//   - no output is a table the run reads (the station table, a coil calibration), by file
//     identity;
//   - no output name is longer than the output folder's file system takes;
//   - no two recordings write the same names, compared as the output folder's file system
//     compares them;
//   - without --overwrite, no output exists already.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "tools/k7/run/recording_list.h"

namespace pyx::k7 {

// A file besides the recordings that the run reads: a table the options name.
struct InputTable {
  std::string path;
  std::string what; // "the station table", "a coil calibration table"
};

struct PlannedOutputs {
  std::string folder;                        // where every output goes
  const RecordingList* recordings = nullptr; // the recordings the run reads
  std::vector<InputTable> tables;            // the tables it reads
  // The output names (relative to `folder`, '/' between folders) of recording i.
  std::function<std::vector<std::string>(std::size_t)> namesOf;
  // The key under which two recordings' names would meet: recordings whose names are their key
  // and fixed endings meet exactly when their keys, compared as names, do. Empty: none can meet.
  std::function<std::string(std::size_t)> collisionKey;
  bool overwrite = false;
  bool namesIgnoreCase = false; // the output folder's file system ignores case
};

// The one line that refuses the run ("path: why"); empty when it may write.
std::string CheckPlannedOutputs(const PlannedOutputs& plan);

// The files a reader of the recording at `path` reads or would find beside it: the database, its
// five band files, its -journal, -wal and -shm.
std::vector<std::string> RecordingFiles(const std::string& path);

} // namespace pyx::k7
