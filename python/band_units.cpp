/*
 * Chooses the unit each channel's values are given in and scales a band's samples to it.
 * ChannelUnits derives one entry per header channel, in header order, from the scale k7::ScaleOf
 * picks; ScaleValues then applies those divisors, so it needs the list built for the same channels
 * in the same order as the values.
 */
#include "python/band_units.h"

#include <cstring>

namespace pyx::python {

bool UnitsOfName(const std::string& name, k7::ValueUnits& units) {
  if (name == "host") {
    units = k7::ValueUnits::kHost;
    return true;
  }
  if (name == "physical") {
    units = k7::ValueUnits::kPhysical;
    return true;
  }
  return false;
}

namespace {

// What the channel's values are in, by the unit of its scale.
std::string LongName(const k7::HeaderChannel& c, const char* unit) {
  const std::string sensor = c.kind == 1 ? "electric dipole" : "magnetic sensor";
  if (std::strcmp(unit, k7::kElectricField) == 0) return c.Name() + ": electric field";
  if (std::strcmp(unit, k7::kMagneticField) == 0) return c.Name() + ": magnetic field";
  if (std::strcmp(unit, k7::kSensorMillivolts) == 0)
    return c.Name() + ": " + sensor + " output at the sensor";
  return c.Name() + ": " + sensor + " output at the digitiser's input";
}

// Both kinds of millivolts, at the sensor and at the digitiser's input, come out as mV; only the
// long name tells them apart.
const char* Udunits(const char* unit) {
  if (std::strcmp(unit, k7::kElectricField) == 0) return "mV/km";
  if (std::strcmp(unit, k7::kMagneticField) == 0) return "nT";
  return "mV";
}

} // namespace

std::vector<ChannelUnit> ChannelUnits(const k7::HeaderFields& header, k7::ValueUnits units,
                                      const k7::CoilCalibrations* coils) {
  std::vector<ChannelUnit> list;
  for (const k7::HeaderChannel& c : header.channels) {
    const k7::ChannelScale scale = k7::ScaleOf(c, units, coils);
    list.push_back({scale, Udunits(scale.unit), LongName(c, scale.unit)});
  }
  return list;
}

void ScaleValues(const float* values, double* out, std::int64_t scans,
                 const std::vector<ChannelUnit>& channels) {
  const std::size_t n = channels.size();
  for (std::int64_t s = 0; s < scans; ++s) {
    for (std::size_t c = 0; c < n; ++c) {
      // A scan's channels lie side by side: with 5 channels, channel 3 of scan 2 (both from 0) is
      // element 2 * 5 + 3 = 13.
      const std::size_t i = static_cast<std::size_t>(s) * n + c;
      out[i] = k7::ScaledValue(values[i], channels[c].scale.divisor);
    }
  }
}

} // namespace pyx::python
