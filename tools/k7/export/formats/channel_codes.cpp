/*
 * Derives a channel's code and direction from its header's kind, axis, azimuth and number.
 * ChannelCodes adds the declination before OrientationCode picks the letter, so the same channel
 * can change code with it.
 */
#include "tools/k7/export/formats/channel_codes.h"

#include <cmath>

#include "tools/k7/run/band_table.h"

namespace pyx::k7 {

namespace {
// Angular distance in degrees between two azimuths.
double Apart(double a, double b) {
  // The shorter way round the circle: 358 against 0 gives 358, then 2, which counts as north.
  const double d = std::fmod(std::fabs(a - b), 360.0);
  return d > 180.0 ? 360.0 - d : d;
}
} // namespace

char OrientationCode(std::int32_t axis, double azimuth) {
  if (axis == 3) return 'Z';
  if (Apart(azimuth, 0.0) <= 5.0) return 'N';
  if (Apart(azimuth, 90.0) <= 5.0) return 'E';
  return axis == 2 ? '2' : '1';
}

std::vector<std::string> ChannelCodes(const std::vector<HeaderChannel>& channels, int band,
                                      double declination) {
  std::vector<std::string> codes;
  for (const HeaderChannel& c : channels) {
    std::string code;
    code += Band(band).bandCode;
    code += c.kind == 2 ? 'F' : 'Q';
    code += OrientationCode(c.axis, static_cast<double>(c.azimuth) + declination);
    for (const std::string& earlier : codes) {
      // With band code B, a second "BQN" on channel 2 becomes "BQ2"; the earlier channel keeps its
      // letter.
      if (earlier == code) code[2] = static_cast<char>('0' + c.number);
    }
    codes.push_back(code);
  }
  return codes;
}

double NormalisedAzimuth(const HeaderChannel& channel, double declination) {
  if (channel.axis == 3) return 0.0;
  double a = std::fmod(static_cast<double>(channel.azimuth) + declination, 360.0);
  if (a < 0) a += 360.0;
  // Adding 360 to a tiny negative angle can round to exactly 360, which is outside the range.
  return a >= 360.0 ? 0.0 : a;
}

double Dip(const HeaderChannel& channel) {
  return channel.axis == 3 ? 90.0 : 0.0;
}

} // namespace pyx::k7
