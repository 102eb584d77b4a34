#include "tools/k7/export/output_groups.h"

#include <map>
#include <optional>

#include "station/station_reader.h"
#include "tools/k7/run/stored_station.h"

namespace pyx::k7 {

std::vector<OutputGroup> OutputGroups(const RecordingList& recordings, OutputLayout layout) {
  std::vector<OutputGroup> groups;
  std::map<std::string, std::size_t> byStation; // station code -> group
  StationDatabase database;
  for (std::size_t i = 0; i < recordings.size(); ++i) {
    std::optional<std::string> code;
    if (layout == OutputLayout::kSds) {
      // The core's read, as the export's own: one committed state, a writer's lock or change
      // waited out. The export refuses a recording whose code is not its group's by then.
      StationReading reading;
      ReadStation(recordings[i], database, reading);
      std::string why;
      code = StoredStationCode(reading.row, why);
    }
    if (code) {
      const auto [it, fresh] = byStation.emplace(*code, groups.size());
      if (!fresh) {
        groups[it->second].recordings.push_back(i);
        continue;
      }
    }
    groups.push_back({{i}, code.value_or("")});
  }
  return groups;
}

} // namespace pyx::k7
