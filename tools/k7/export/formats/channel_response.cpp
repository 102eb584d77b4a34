/*
 * Builds the chain of gains that leads from the field at a channel's sensor to counts, in the
 * order the signal passes them. Sensitivity multiplies them together, and the unit functions name
 * what enters and leaves each stage.
 */
#include "tools/k7/export/formats/channel_response.h"

#include <cmath>

#include "bands/sample_conversion.h"
#include "tools/k7/export/formats/channel_units.h"

namespace pyx::k7 {

namespace {
constexpr double kFlatFrequency = 1.0; // Hz: below the Nyquist frequency of every band
} // namespace

double ChannelResponse::Sensitivity() const {
  double product = 1.0;
  for (const ResponseStage& s : stages)
    product *= s.gain;
  return product;
}

ChannelResponse ResponseOf(const HeaderChannel& c, const CoilCalibrations* coils) {
  ChannelResponse r;
  const double gain = ChannelGain(c);
  // Without a usable gain the response has no stages, and its Sensitivity is then the empty
  // product, 1.
  if (!std::isfinite(gain) || gain <= 0.0) return r;
  const double km = DipoleKilometres(c);
  r.coil = c.kind == 2 && coils != nullptr ? coils->Find(c.sensorText) : nullptr;
  // A coil's gain is taken at its own reference frequency, so the response must be stated there
  // too.
  r.frequency = r.coil != nullptr ? r.coil->Reference().frequency : kFlatFrequency;
  if (std::isfinite(km)) r.stages.push_back({ResponseStageKind::kDipole, km});
  if (r.coil != nullptr)
    r.stages.push_back({ResponseStageKind::kSensor, r.coil->Reference().amplitude});
  r.stages.push_back({ResponseStageKind::kChannelGain, gain});
  // The inverse turns millivolts into counts, the direction of the chain.
  r.stages.push_back({ResponseStageKind::kDigitiser, 1.0 / kValuePerCount});
  return r;
}

const char* StageInputUnit(ResponseStageKind kind) {
  switch (kind) {
  case ResponseStageKind::kDipole:
    return "mV/km";
  case ResponseStageKind::kSensor:
    return "nT";
  case ResponseStageKind::kChannelGain:
  case ResponseStageKind::kDigitiser:
    break;
  }
  return "mV";
}

const char* StageOutputUnit(ResponseStageKind kind) {
  return kind == ResponseStageKind::kDigitiser ? "count" : "mV";
}

} // namespace pyx::k7
