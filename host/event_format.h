// How the reference host writes what it receives (docs/host-events.md): one function per event
// line, and the pieces those lines are made of: the 64-bit FNV-1a digest of a sample block
// (bytes/fnv1a.h), texts with their unprintable bytes escaped, floats in their shortest
// round-trip form. The host prints its lines with these functions and the generator its predicted
// lines, so that a difference between the two is a difference in what was received, never in how
// it was written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "bytes/fnv1a.h"

namespace pyx::host {

// A byte text as it is printed between quotes: printable ASCII (0x20-0x7E) as it is, `"`, `\`
// and every other byte as \xhh (lower-case hex).
std::string Escaped(std::string_view bytes);

// The shortest decimal form that reads back as the same float.
std::string Shortest(float value);

// `value` in fixed notation with `digits` digits after the point.
std::string Fixed(double value, int digits);

// Two lower-case hex digits per byte.
std::string HexBytes(std::span<const std::uint8_t> bytes);

// The band rates as whole numbers joined by "/" (15/150/2400/24000/192000).
std::string RatesText(std::span<const double> rates);

// ---- the event lines --------------------------------------------------------------------------

inline constexpr std::string_view kBeginFileLine = "BeginFile";
inline constexpr std::string_view kEndFileLine = "EndFile";

// What RegisterSeries received: fields of the series header, the band table and the answer.
struct RegisterSeriesEvent {
  std::int32_t channels = 0;
  std::int32_t start = 0;
  std::int32_t station = 0;
  std::string_view line; // the header's line text, trailing blanks removed
  std::int32_t bands = 0;
  std::span<const double> rates; // the rates shown: at most 5
  std::string_view labels;       // the label bytes shown: 4 per band shown
  std::int32_t answer = 0;
};
std::string RegisterSeriesLine(const RegisterSeriesEvent& event);

// "  header " and the header bytes in hex.
std::string HeaderHexLine(std::span<const std::uint8_t> header);

std::string MarkSegmentLine(std::int32_t band, std::int32_t time, std::int32_t zero,
                            std::int32_t flag);

// The PutSamples line with the digest of the block's bytes.
std::string PutSamplesLine(std::int32_t channels, std::int32_t scans, const Fnv1a64& digest);
// The PutSamples line without a digest, followed by the values line.
std::string PutSamplesLine(std::int32_t channels, std::int32_t scans);
std::string ValuesLine(std::span<const float> values);

// `name`: the bytes the callback received, trailing blanks already removed.
std::string CallbackLine(std::int32_t index, std::string_view name, std::uint32_t userData,
                         std::int32_t answer);

} // namespace pyx::host
