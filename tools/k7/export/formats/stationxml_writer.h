// StationXML 1.2 beside the miniSEED of a recording: the network, the station with its position
// and, per band, every channel with its position and depth, azimuth, dip, sample rate, sensor
// (dipole length of an electric channel, serial number of a magnetic one), and a response from
// the physical input to counts:
//
//   electric, dipole length known   1 dipole       mV/km -> mV   gain = dipole length in km
//   magnetic, calibration given     1 sensor       nT -> mV      ResponseList of the calibration
//   then                            n channel gain mV -> mV      the gain ratio
//                                   n+1 digitiser  mV -> count   2^19 / 625
//
// so that counts x 625 / 2^19 are exactly the values the host receives, and removing the response
// gives the electric field in mV/km, the magnetic field in nT where the sensor's calibration is
// given, or else the sensor's output in mV. The InstrumentSensitivity is the stages' product, at
// 1 Hz, or at the calibration's frequency nearest 1 Hz. A channel whose gain is unknown (its gain
// ratio's denominator is 0) gets no response; no element is ever written as NaN.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "bands/sample_conversion.h"
#include "tools/k7/export/tables/coil_calibration.h"
#include "tools/k7/export/tables/station_table.h"
#include "tools/k7/run/recording_inspection.h"

namespace pyx::k7 {

struct StationXmlInput {
  std::string network;
  std::string station; // the station code
  HeaderFields header;
  std::string lineName;               // as the host's line text holds it
  std::array<bool, 5> bandsWritten{}; // the bands that have miniSEED streams
  std::int64_t created = 0;           // seconds: when the recording's database was last written
  StationPosition position;           // where the station stood
  double declination = 0.0; // degrees east: added to the recorded azimuths (channel_codes.h)
  const CoilCalibrations* coils = nullptr; // the magnetic sensors' calibrations, if given
};

// The document's text.
std::string StationXml(const StationXmlInput& input);

// Counts per unit of the digitiser stage: the inverse of the conversion's value per count,
// 2^19 / 625 = 838.8608.
inline constexpr double kCountsPerUnit = 1.0 / kValuePerCount;

} // namespace pyx::k7
