// Registering a recording with the host: the band table (rates and labels, in band order) that
// goes with the series header, the reply buffer in which the host names the new series, and the
// output name taken from that reply.
//
//   band  file digit  rate      label
//   1     5           15.0      "15  "
//   2     4           150.0     "150 "
//   3     3           2400.0    "2400"
//   4     2           24000.0   "24K "
//   5     1           192000.0  "192K"
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "contract/pyx_host.h"
#include "text/fixed_text.h"

namespace pyx {

inline constexpr int kBandCount = 5;
inline constexpr std::size_t kLabelWidth = 4;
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
