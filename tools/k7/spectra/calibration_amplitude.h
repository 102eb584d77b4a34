// A magnetic sensor's calibration at any frequency of a spectrum: its amplitude (mV per nT)
// interpolated linearly in log frequency and log amplitude between the table's points (the table
// gives rising frequencies above 0), exactly the table's at its points; NaN outside the table's
// frequencies (0 Hz among them), where the calibration says nothing. A density of the sensor's
// output in mV^2/Hz becomes nT^2/Hz divided by its square, bin by bin.
#pragma once

#include "tools/k7/export/tables/coil_calibration.h"

namespace pyx::k7 {

double CalibrationAmplitude(const CoilCalibration& coil, double frequency);

} // namespace pyx::k7
