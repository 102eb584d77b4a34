// StationXML 1.2 beside the miniSEED of a recording: the network, the station and, per band, every
// channel with its azimuth, dip, sample rate, sensor (dipole length of an electric channel,
// serial number of a magnetic one), gain, and a response of two stages: the channel's gain, then
// the digitiser with 2^19 / 625 counts per unit, so that counts x 625 / 2^19 are exactly the
// values the host receives. An element whose value is unknown (the station's position, for one)
// is left out, never written as NaN.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "bands/sample_conversion.h"
#include "tools/k7/recording_inspection.h"

namespace pyx::k7 {

struct StationXmlInput {
  std::string network;
  std::string station; // the station code
  HeaderFields header;
  std::string lineName;               // as the host's line text holds it
  std::array<bool, 5> bandsWritten{}; // the bands that have miniSEED streams
  std::int64_t created = 0;           // seconds: when the recording's database was last written
};

// The document's text.
std::string StationXml(const StationXmlInput& input);

// Counts per unit of the digitiser stage: the inverse of the conversion's value per count,
// 2^19 / 625 = 838.8608.
inline constexpr double kCountsPerUnit = 1.0 / kValuePerCount;

} // namespace pyx::k7
