// The codes of an exported stream, by the FDSN source-identifier conventions: network (XX unless
// given), station (the station number), location (one per band, so that the two bands above
// 5000 Hz, which share the band code J, stay apart) and channel (export/formats/channel_codes.h).
//
//   location         01 to 05, the band number
#pragma once

#include <cstdint>
#include <optional>
#include <string>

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

} // namespace pyx::k7
