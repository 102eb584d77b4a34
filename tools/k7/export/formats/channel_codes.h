// The channel codes of an exported stream (its network, station and location codes are in
// run/stream_codes.h): band code, instrument code, orientation code.
//
//   band code        B 15 Hz, H 150 Hz, F 2400 Hz, J 24 kHz and 192 kHz
//   instrument code  Q electric (sensorKind 1), F magnetic (sensorKind 2)
//   orientation      N within 5 degrees of north, E of east, Z vertical (axis z);
//                    otherwise 1 (axis x), 2 (axis y), 3 (axis z never: it is vertical)
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/k7/run/recording_inspection.h"
#include "tools/k7/run/stream_codes.h"

namespace pyx::k7 {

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
