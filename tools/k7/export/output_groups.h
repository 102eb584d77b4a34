// The recordings of an export run in groups that can be exported apart: no two groups can write
// a file of the same name, so the groups may run in any order, on any machine, and the run still
// writes what one serial run writes. Within a group the recordings are exported in run order with
// the group's own claims (output_claims.h), as a serial run exports them.
//   - flat layout: every recording alone (its names carry its own name, and the run's checks
//     keep two recordings from sharing one, output_safety.h);
//   - SDS layout: the recordings of one station code together: a day file's name is network,
//     station, location, channel and day, and the network is the run's, so only recordings of one
//     station can meet in a day file. A recording whose station code cannot be read (its
//     database, or a stored number that is no station code) is alone: it writes nothing.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "tools/k7/output/output_kinds.h"
#include "tools/k7/run/recording_list.h"

namespace pyx::k7 {

struct OutputGroup {
  std::vector<std::size_t> recordings; // indices into the run's list, in run order
  std::string station;                 // (SDS) the station code they share; empty otherwise
};

// The groups, in the order of their first recordings.
std::vector<OutputGroup> OutputGroups(const RecordingList& recordings, OutputLayout layout);

} // namespace pyx::k7
