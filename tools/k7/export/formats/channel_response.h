// The response of one channel from its physical input to counts, as a chain of stages each with
// its gain at one frequency; the sensitivity is their product there, in counts per unit of the
// first stage's input:
//
//   dipole         electric, dipole length above 0         mV/km -> mV  the length in km
//   sensor         magnetic, a calibration of its serial   nT -> mV     the calibration's amplitude
//   channel gain   every channel                           mV -> mV     the gain ratio
//   digitiser      every channel                           mV -> count  2^19 / 625
//
// at 1 Hz, or at the calibration's frequency nearest 1 Hz. A channel whose gain is unknown (or
// not above 0) has no response. StationXML writes this chain, and the Python module gives it.
#pragma once

#include <vector>

#include "tools/k7/export/tables/coil_calibration.h"
#include "tools/k7/run/recording_inspection.h"

namespace pyx::k7 {

enum class ResponseStageKind { kDipole, kSensor, kChannelGain, kDigitiser };

struct ResponseStage {
  ResponseStageKind kind = ResponseStageKind::kChannelGain;
  double gain = 1.0; // output per input at the response's frequency
};

struct ChannelResponse {
  std::vector<ResponseStage> stages;     // from the physical input on; none: no response
  const CoilCalibration* coil = nullptr; // the sensor stage's calibration, where it has one
  double frequency = 1.0;                // Hz, where every gain is given
  // The stages' gains multiplied in order, in counts per unit of the first stage's input.
  double Sensitivity() const;
};

ChannelResponse ResponseOf(const HeaderChannel& channel, const CoilCalibrations* coils);

// The units of a stage's input and output, as StationXML names them ("mV/km", "nT", "mV",
// "count").
const char* StageInputUnit(ResponseStageKind kind);
const char* StageOutputUnit(ResponseStageKind kind);

} // namespace pyx::k7
