// Channel content words (see channel_content.h).
#include "tools/k7synth/channel_content.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace pyx::k7synth {
namespace {

std::uint32_t WithTopByte(std::int64_t v, std::uint8_t top) {
  return (static_cast<std::uint32_t>(v) & 0x00FFFFFFu) | (static_cast<std::uint32_t>(top) << 24);
}

// One period of the sine, sampled finely enough that linear interpolation stays far below one
// step of the 24-bit samples: much faster than the library sine, and just as reproducible.
constexpr std::size_t kSineTableSize = 1 << 14;

const std::vector<double>& SineTable() {
  static const std::vector<double> table = [] {
    std::vector<double> t(kSineTableSize + 1);
    for (std::size_t i = 0; i <= kSineTableSize; ++i) {
      t[i] = std::sin(2.0 * std::numbers::pi * static_cast<double>(i) / kSineTableSize);
    }
    return t;
  }();
  return table;
}

std::uint32_t SineWord(const ChannelContent& c, int digit, std::int64_t t) {
  const double turns =
      c.frequencyHz * static_cast<double>(t) / BandRate(digit) + c.phaseDegrees / 360.0;
  const double x = (turns - std::floor(turns)) * kSineTableSize;
  const auto i = std::min(static_cast<std::size_t>(x), kSineTableSize - 1);
  const std::vector<double>& table = SineTable();
  const double sine = table[i] + (table[i + 1] - table[i]) * (x - static_cast<double>(i));
  const double steps =
      std::clamp(c.amplitude * sine * kStepsPerUnit, double{kSampleMin}, double{kSampleMax});
  // Rounded half away from zero.
  return WithTopByte(static_cast<std::int64_t>(steps + (steps < 0.0 ? -0.5 : 0.5)), c.topByte);
}

std::uint32_t RampWord(const ChannelContent& c, std::int64_t t) {
  const std::uint64_t v = static_cast<std::uint64_t>(static_cast<std::int64_t>(c.rampStart)) +
                          static_cast<std::uint64_t>(static_cast<std::int64_t>(c.rampStep)) *
                              static_cast<std::uint64_t>(t);
  return WithTopByte(static_cast<std::int64_t>(v & 0xFFFFFFu), c.topByte);
}

// A counter-based generator: every (salt, band, channel, t) gives its own well-mixed bits.
std::uint64_t MixedBits(std::uint64_t salt, int digit, int channel, std::int64_t t) {
  std::uint64_t z = salt * 0x9E3779B97F4A7C15ull;
  z ^= (static_cast<std::uint64_t>(digit) << 56) ^ (static_cast<std::uint64_t>(channel) << 40);
  z ^= static_cast<std::uint64_t>(t);
  z += 0x9E3779B97F4A7C15ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  return z;
}

std::uint32_t RandomWord(const ChannelContent& c, int digit, int channel, std::int64_t t) {
  return static_cast<std::uint32_t>(MixedBits(c.salt, digit, channel, t)) | 0x80000000u;
}

// Uniform within +-amplitude: the top 53 bits of the (salt, band, t) generator as a fraction in
// [-1, 1), scaled to steps and rounded half away from zero; the channel takes no part, so that
// channels of one salt share the noise.
std::uint32_t NoiseWord(const ChannelContent& c, int digit, std::int64_t t) {
  const std::uint64_t bits = MixedBits(c.salt, digit, 0, t) >> 11;
  const double unit = static_cast<double>(bits) / static_cast<double>(std::uint64_t{1} << 52) - 1.0;
  const double steps =
      std::clamp(c.amplitude * unit * kStepsPerUnit, double{kSampleMin}, double{kSampleMax});
  return WithTopByte(static_cast<std::int64_t>(steps + (steps < 0.0 ? -0.5 : 0.5)), 0);
}

} // namespace

std::uint32_t ContentWord(const ChannelContent& content, int digit, int channel, std::int64_t t) {
  switch (content.kind) {
  case ContentKind::kSine:
    return SineWord(content, digit, t);
  case ContentKind::kConstant:
    return content.word;
  case ContentKind::kRamp:
    return RampWord(content, t);
  case ContentKind::kRandom:
    return RandomWord(content, digit, channel, t);
  case ContentKind::kNoise:
    return NoiseWord(content, digit, t);
  }
  return 0;
}

} // namespace pyx::k7synth
