// What a channel's values are in. The host receives, per channel, millivolts at the digitiser's
// input: the sensor's output after the channel's gain. Physical values take the gain out, and for
// an electric channel the dipole as well:
//
//   electric (sensorKind 1)  mV/km: the electric field, host value / gain / (dipole length in km)
//   magnetic (sensorKind 2)  mV at the sensor: its output voltage, host value / gain; nT where
//                            the sensor's calibration is flat (coil_calibration.h), host value /
//                            gain / amplitude: a calibration that varies with frequency is no
//                            scale on a sample, and its nT are had from the StationXML response
//
// A channel whose gain or dipole length is unknown (a gain ratio with denominator 0, a length not
// above 0) keeps what is known of it: the host's millivolts, or the sensor's millivolts.
#pragma once

#include <string>

#include "tools/k7/export/tables/coil_calibration.h"
#include "tools/k7/run/recording_inspection.h"

namespace pyx::k7 {

enum class ValueUnits { kHost, kPhysical };

// The names units carry in the CSV header and in StationXML.
inline constexpr const char* kDigitiserMillivolts = "mV at digitiser"; // what the host receives
inline constexpr const char* kSensorMillivolts = "mV at sensor";
inline constexpr const char* kElectricField = "mV/km";
inline constexpr const char* kMagneticField = "nT";

// The channel's gain (numerator / denominator of its gain ratio); NaN where the denominator is 0.
double ChannelGain(const HeaderChannel& channel);
// An electric channel's dipole length in km; NaN for a magnetic channel or a length not above 0.
double DipoleKilometres(const HeaderChannel& channel);

struct ChannelScale {
  const char* unit = kDigitiserMillivolts;
  double divisor = 1.0; // host value / divisor = value in `unit`
};
// `coils`: the sensors' calibrations, or nullptr.
ChannelScale ScaleOf(const HeaderChannel& channel, ValueUnits units, const CoilCalibrations* coils);

// A value the host receives in a scale's unit, as the CSV's physical columns hold it: the
// double-precision quotient value / divisor; where the divisor is 1 (the host's value is the
// value in the unit), the double of the float's shortest decimal, the text a column of the host's
// values holds. The CSV writes this double's shortest decimal (for a divisor of 1 the same text as
// the float's), and the Python module's physical values are it.
double ScaledValue(float hostValue, double divisor);

} // namespace pyx::k7
