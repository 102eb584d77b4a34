// The recordings named on a command line: a file names itself, a folder every .mtb in it (the
// extension in any case), in name order; with `recursive`, every .mtb below it, in its folders'
// folders too, in path order. A symbolic link to a folder is not followed (so no loop can be
// walked); one to a .mtb file names that file. A band file (.RTS1 to .RTS5) named in place of its
// recording is said to be one. Every argument is checked before any work starts, so that a wrong
// argument stops the run before anything is read or written.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/k7/run/recording_list.h"

namespace pyx::k7 {

struct PathProblem {
  std::string path;
  std::string reason;
  bool missing = false; // nothing lies at the path ("no such file or folder")
  std::string Line() const { return path + ": " + reason; }
};

struct RecordingPaths {
  RecordingList recordings;
  std::vector<PathProblem> problems; // empty when every argument was usable
};

RecordingPaths ExpandRecordingPaths(const std::vector<std::string>& arguments,
                                    bool recursive = false);

// The bytes of the band files beside each recording (those that exist, of the bands marked in
// `bands`, band 1 first), for a progress bar.
std::uint64_t BandBytes(const RecordingList& recordings,
                        const std::array<bool, 5>& bands = {true, true, true, true, true});

// The recording's file name without its folder and its last extension: "S01" of "d/S01.mtb".
std::string BaseName(const std::string& path);

} // namespace pyx::k7
