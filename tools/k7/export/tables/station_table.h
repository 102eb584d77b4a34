// The station table a user gives with --stations: where each station stood, as StationXML needs
// it. A CSV text whose header row names at least the columns
//
//   station      the station number, 0 to 99999 (the recording's station row holds the same)
//   latitude     decimal degrees north, WGS 84, -90 to 90
//   longitude    decimal degrees east, WGS 84, -180 to 180
//   elevation    metres above sea level
//
// and may name
//
//   line         the line the row is for (as the recording's line text holds it); empty or no
//                such column: the row is for the station on every line
//   depth        metres below the surface of the sensors (Channel Depth); empty: 0
//   declination  degrees east of geographic north of magnetic north at the site, -180 to 180:
//                the recording's azimuths are taken as read from a compass, and this turns them
//                into azimuths from geographic north; empty: the azimuths are written as recorded
//   site         the site's name (StationXML Site Name); empty: "line L, station N"
//
// in any order, in any case; other columns are passed over. A row matches a recording by its
// station number, and by its line where it names one. Two rows that could match one recording (the
// same station and line twice, or a station once for every line and once for one line) make
// the table unusable, as does anything else that is not as above: one line names the file, the
// line and the column.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace pyx::k7 {

struct StationPosition {
  int row = 0; // the line of the table it was read from
  std::int64_t station = 0;
  std::optional<std::string> line; // none: every line
  double latitude = 0.0;
  double longitude = 0.0;
  double elevation = 0.0;
  double depth = 0.0;
  std::optional<double> declination;
  std::optional<std::string> site;
};

class StationTable {
public:
  // The table read from `path`; false with `problem` set to the one line that says what is wrong
  // ("stations.csv: line 4, column latitude: 91.5 is not within -90 to 90").
  bool Load(const std::string& path, std::string& problem);

  // The one row for the station `station` on line `line`; nullptr where no row matches.
  const StationPosition* Find(std::int64_t station, const std::string& line) const;

  const std::string& path() const { return path_; }

private:
  std::string path_;
  std::vector<StationPosition> rows_;
  std::map<std::int64_t, std::vector<std::size_t>> byStation_; // rows_ by station number
};

} // namespace pyx::k7
