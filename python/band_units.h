// The units a band's values are given in from Python: "host" (the floats the host receives,
// millivolts at the digitiser's input) or "physical" (the CSV's --units physical: the gain taken
// out, and an electric channel's dipole; nT where a magnetic sensor's calibration is flat). Per
// channel its scale (tools/k7/export/formats/channel_units.h: the CSV's), the unit as UDUNITS
// writes it and a long name that says what the values are and where, for the CF attributes of a
// Dataset.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/k7/export/formats/channel_units.h"

namespace pyx::python {

// "host" or "physical"; false for any other name.
bool UnitsOfName(const std::string& name, k7::ValueUnits& units);

struct ChannelUnit {
  k7::ChannelScale scale;
  std::string udunits;  // "mV", "mV/km", "nT"
  std::string longName; // "Ex: electric field", "Hx: magnetic sensor output at the sensor"
};

std::vector<ChannelUnit> ChannelUnits(const k7::HeaderFields& header, k7::ValueUnits units,
                                      const k7::CoilCalibrations* coils);

// `values`, scans x channels as the host receives them, into `out` in the channels' units: each
// value by ScaledValue, the function the CSV writes its physical columns by, so that each is the
// double that the CSV's text of it reads back as.
void ScaleValues(const float* values, double* out, std::int64_t scans,
                 const std::vector<ChannelUnit>& channels);

} // namespace pyx::python
