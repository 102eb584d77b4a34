/*
 * Reduces a channel's header to a unit and a single divisor, and applies that divisor to host
 * values. ScaleOf settles on a plainer unit when the gain, dipole length or flat calibration is
 * not to be had.
 */
#include "tools/k7/export/formats/channel_units.h"

#include <charconv>
#include <cmath>

namespace pyx::k7 {

double ChannelGain(const HeaderChannel& c) {
  const int q = c.GainDenominator();
  return q == 0 ? NAN : static_cast<double>(c.GainNumerator()) / q;
}

double DipoleKilometres(const HeaderChannel& c) {
  const double metres = c.length;
  if (c.kind != 1 || !std::isfinite(metres) || metres <= 0.0) return NAN;
  return metres / 1000.0;
}

ChannelScale ScaleOf(const HeaderChannel& c, ValueUnits units, const CoilCalibrations* coils) {
  const double gain = ChannelGain(c);
  if (units == ValueUnits::kHost || !std::isfinite(gain) || gain == 0.0) return {};
  const double km = DipoleKilometres(c);
  // A 50 m dipole at gain 10 gives 10 * 0.05 = 0.5, so 2 mV at the host becomes 4 mV/km.
  if (std::isfinite(km)) return {kElectricField, gain * km};
  const CoilCalibration* coil =
      c.kind == 2 && coils != nullptr ? coils->Find(c.sensorText) : nullptr;
  if (coil != nullptr && coil->Flat())
    return {kMagneticField, gain * coil->points.front().amplitude};
  return {kSensorMillivolts, gain};
}

double ScaledValue(float hostValue, double divisor) {
  if (divisor != 1.0) return static_cast<double>(hostValue) / divisor;
  // A direct cast would turn 0.1f into 0.10000000149...; reading back its shortest decimal gives
  // 0.1.
  char text[32];
  const auto written = std::to_chars(text, text + sizeof text, hostValue);
  double value = 0.0;
  std::from_chars(text, written.ptr, value);
  return value;
}

} // namespace pyx::k7
