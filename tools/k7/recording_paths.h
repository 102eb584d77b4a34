// The recordings named on a command line: a file names itself, a folder every .mtb in it (the
// extension in any case), in name order. Every argument is checked before any work starts, so
// that a wrong argument stops the run before anything is read or written.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace pyx::k7 {

struct PathProblem {
  std::string path;
  std::string reason;
  std::string Line() const { return path + ": " + reason; }
};

struct RecordingPaths {
  std::vector<std::string> recordings;
  std::vector<PathProblem> problems; // empty when every argument was usable
};

RecordingPaths ExpandRecordingPaths(const std::vector<std::string>& arguments);

// The bytes of the band files beside each recording (those that exist, of the bands marked in
// `bands`, band 1 first), for a progress bar.
std::uint64_t BandBytes(const std::vector<std::string>& recordings,
                        const std::array<bool, 5>& bands = {true, true, true, true, true});

// Seconds since 1970 of the file's last modification; 0 when it cannot be had.
std::int64_t ModificationSeconds(const std::string& path);

// The recording's file name without its folder and its last extension: "S01" of "d/S01.mtb".
std::string BaseName(const std::string& path);

} // namespace pyx::k7
