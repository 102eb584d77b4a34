// Registering a recording with the host: the band table's rates and labels (bands/band_table.h)
// in the form handed over with the series header, the reply buffer in which the host names the
// new series, and the output name taken from that reply.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "bands/band_table.h"
#include "contract/pyx_host.h"
#include "text/fixed_text.h"

namespace pyx {

inline constexpr std::size_t kNameReplyBytes = 512;

struct Registration {
  alignas(8) std::array<std::uint8_t, kBandCount * 8> bandRates{}; // five little-endian doubles
  std::array<char, kBandCount * kLabelWidth> bandLabels{};         // five 4-character labels
  std::array<char, kNameReplyBytes> nameReply{};                   // the host's reply
};

enum class RegistrationAnswer { kAccepted, kRefused };

// Calls RegisterSeries with the header and the band table. On acceptance `outputName` receives
// the reply's bytes up to its first NUL (at most 512). The reply buffer is cleared before the
// call, so a host that accepts without naming the series leaves `outputName` blank; a missing
// RegisterSeries procedure counts as a refusal.
RegistrationAnswer RegisterRecording(Registration& registration, const PYX_HOST& host,
                                     const std::uint8_t* header, FixedText& outputName);

} // namespace pyx
