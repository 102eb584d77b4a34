// SeriesHeader: the 2048-byte little-endian block that describes a recording to the host, with
// its default contents and the offset-addressed writers and readers that fill and read it.
//
// TODO(station): layout table (offset, width, type, default, filled value, field).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace pyx {

inline constexpr std::size_t kSeriesHeaderBytes = 2048;
using SeriesHeader = std::array<std::uint8_t, kSeriesHeaderBytes>;

namespace series_header {
inline constexpr std::size_t kNumChannels = 8;  // int16, read back by the band stage
inline constexpr std::size_t kStartTime = 24;   // int32, read back by the band stage
// TODO(station): every other named offset of the block and of a ChannelEntry slot.
}  // namespace series_header

// Sets the first `size` bytes to 0, then writes every default.
void InitSeriesHeader(std::uint8_t* block, std::size_t size);
void PutText(std::uint8_t* block, std::size_t offset, int width, std::string_view text);
void PutInt16(std::uint8_t* block, std::size_t offset, std::int32_t value);  // low 16 bits
void PutInt32(std::uint8_t* block, std::size_t offset, std::int32_t value);
void PutFloat32(std::uint8_t* block, std::size_t offset, float value);
void PutFloat64(std::uint8_t* block, std::size_t offset, double value);
std::int32_t GetInt16(const std::uint8_t* block, std::size_t offset);  // sign-extended
std::int32_t GetInt32(const std::uint8_t* block, std::size_t offset);

}  // namespace pyx
