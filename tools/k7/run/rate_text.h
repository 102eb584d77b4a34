// A sample rate as k7's reports and figures write it: "15 Hz", "2400 Hz", "24 kHz", "192 kHz"
// (kilohertz from 24000 Hz on, where the rate is a whole number of them).
#pragma once

#include <string>

namespace pyx::k7 {

std::string RateText(double rate);

} // namespace pyx::k7
