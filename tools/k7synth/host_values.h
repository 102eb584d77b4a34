// What the host receives, computed on its own terms: the single-precision value of a sample
// word. (How the host prints what it receives, digests and escaped texts included, is the host's
// own code: host/event_format.h.)
#pragma once

#include <cstdint>

namespace pyx::k7synth {

// v * 625 / 2^19 rounded once to single precision, v the low 24 bits of `word` as two's
// complement.
float HostValue(std::uint32_t word);

} // namespace pyx::k7synth
