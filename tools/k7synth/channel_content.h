// Sample words of synthetic channel content: sines, constant words, ramps, pseudo-random words
// and white noise, each a pure function of the band, the channel and the channel's sample clock, so
// any stretch of a band can be produced again without replaying what came before it.
#pragma once

#include <cstdint>

#include "tools/k7synth/recording_plan.h"

namespace pyx::k7synth {

// 24-bit sample range and the host's units per step of it (full scale 2^23 is 10000).
inline constexpr std::int32_t kSampleMin = -(1 << 23);
inline constexpr std::int32_t kSampleMax = (1 << 23) - 1;
inline constexpr double kStepsPerUnit = 524288.0 / 625.0; // 2^19 / 625

// The word of `content` at sample clock `t` of channel `channel` in the band file `digit`.
std::uint32_t ContentWord(const ChannelContent& content, int digit, int channel, std::int64_t t);

} // namespace pyx::k7synth
