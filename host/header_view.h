// The reference host's reading of a series header: the fields a user wants to see, read by
// their byte offsets (little-endian), independently of the plug-in's own header code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pyx::host {

class HeaderView {
public:
  static constexpr std::size_t kBytes = 2048;
  explicit HeaderView(const std::uint8_t* block) : b_(block) {}

  std::string Tag() const { return Text(0, 8); }
  int NumChannels() const { return I16(8); }
  std::int32_t StartTime() const { return I32(24); }
  std::int32_t StationNumber() const { return I32(952); }
  std::string LineText() const; // trailing blanks removed

  // A readable report: station, start time, one line per described channel.
  std::vector<std::string> Describe() const;

private:
  std::int16_t I16(std::size_t o) const;
  std::int32_t I32(std::size_t o) const;
  float F32(std::size_t o) const;
  std::string Text(std::size_t o, std::size_t n) const;

  const std::uint8_t* b_;
};

// "YYYY-MM-DD hh:mm:ss" of a count of seconds since 1970-01-01 00:00:00.
std::string CivilTimeText(std::int64_t seconds);

} // namespace pyx::host
