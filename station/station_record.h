// StationRecord: the one row of the recording database's table stationInfo, fields named after
// its columns, in the column order of the station query.
#pragma once

#include <cstdint>

#include "text/fixed_text.h"

namespace pyx {

inline constexpr int kChannelTypeFields = 4;

struct StationRecord {
  FixedText lineName{24};      // column 0
  std::int32_t station = 0;    // 1
  double exAzimuth = 0.0;      // 2
  double exLength = 0.0;       // 3
  double exAC = 0.0;           // 4
  double exDC = 0.0;           // 5
  double exRes = 0.0;          // 6
  double eyLength = 0.0;       // 7
  double eyAC = 0.0;           // 8
  double eyDC = 0.0;           // 9
  double eyRes = 0.0;          // 10
  std::int32_t hxSensorSN = 0; // 11
  std::int32_t hySensorSN = 0; // 12
  std::int32_t hzSensorSN = 0; // 13
  // channel1Type .. channel4Type, columns 14 to 17: element i - 1 is the type code of channel i.
  std::int32_t channelType[kChannelTypeFields] = {};
  std::int32_t eGain = 0;     // 18
  std::int32_t hGain = 0;     // 19
  FixedText startGPSTime{32}; // 20
};

} // namespace pyx
