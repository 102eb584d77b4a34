// Sample values as the host sees them (see host_values.h).
#include "tools/k7synth/host_values.h"

namespace pyx::k7synth {

float HostValue(std::uint32_t word) {
  std::int32_t v = static_cast<std::int32_t>(word & 0x00FFFFFFu);
  if (v >= 0x00800000) v -= 0x01000000;
  return static_cast<float>(static_cast<double>(v) * 625.0 / 524288.0);
}

} // namespace pyx::k7synth
