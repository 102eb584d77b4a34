/*
 * Refills the rate and label tables, clears the reply, then passes all three to the host along
 * with the series header. Only an answer of 0 counts as acceptance; after a refusal the output
 * name keeps its previous content.
 */
#include "bands/registration.h"

#include <cstring>

#include "bytes/little_endian.h"

namespace pyx {

RegistrationAnswer RegisterRecording(Registration& registration, const PYX_HOST& host,
                                     const std::uint8_t* header, FixedText& outputName) {
  // Each rate takes 8 bytes, so b = 2 writes 2400.0 to bytes 16 to 23.
  for (int b = 0; b < kBandCount; ++b)
    PutLEFloat64(registration.bandRates.data() + 8 * b, kBandRates[b]);
  std::memcpy(registration.bandLabels.data(), kBandLabels, registration.bandLabels.size());
  registration.nameReply.fill('\0');

  auto registerSeries = host.Procedure<RegisterSeriesProc>(kSlotRegisterSeries);
  if (!Present(registerSeries)) return RegistrationAnswer::kRefused;
  const std::int32_t answer =
      registerSeries(header, registration.nameReply.data(), kBandCount,
                     reinterpret_cast<const double*>(registration.bandRates.data()),
                     registration.bandLabels.data());
  if (answer != 0) return RegistrationAnswer::kRefused;

  // The reply is 512 bytes: FromCString stops at the first NUL or after the width (512).
  FromCString(outputName, registration.nameReply.data());
  return RegistrationAnswer::kAccepted;
}

} // namespace pyx
