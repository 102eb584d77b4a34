// The codes of an exported stream, by the FDSN source-identifier conventions: network (XX unless
// given), station (the station number), location (one per band, so that the two bands above
// 5000 Hz, which share the band code J, stay apart) and channel (band code, instrument code,
// orientation code).
//
//   band code        B 15 Hz, H 150 Hz, F 2400 Hz, J 24 kHz and 192 kHz
//   instrument code  Q electric (sensorKind 1), F magnetic (sensorKind 2)
//   orientation      N within 5 degrees of north, E of east, Z vertical (axis z);
//                    otherwise 1 (axis x), 2 (axis y), 3 (axis z never: it is vertical)
//   location         01 to 05, the band number
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/k7/recording_inspection.h"

namespace pyx::k7 {

struct StreamCodes {
  std::string network;
  std::string station;
  std::string location;
  std::string channel;
};

// 1 or 2 upper-case letters or digits.
bool ValidNetworkCode(const std::string& code);

// The station code of a station number: its decimal digits, 1 to 5 of them; nullopt for a
// negative number or one of more than five digits.
std::optional<std::string> StationCode(std::int64_t station);

std::string LocationCode(int band);

// The orientation code of a channel with this axis and azimuth (degrees).
char OrientationCode(std::int32_t axis, double azimuth);

// The channel codes of a recording's channels in one band. Two channels that would share a code
// (the same kind and axis twice) keep it apart by the orientation digit of their channel number.
// `declination` (degrees east) is added to the recorded azimuths, which are then taken as read
// from a compass, to give the orientation from geographic north (--stations).
std::vector<std::string> ChannelCodes(const std::vector<HeaderChannel>& channels, int band,
                                      double declination = 0.0);

// Azimuth in [0, 360) with `declination` added, and dip (0 horizontal, 90 down for axis z) of a
// channel.
double NormalisedAzimuth(const HeaderChannel& channel, double declination = 0.0);
double Dip(const HeaderChannel& channel);

} // namespace pyx::k7
