// The whole numbers k7 takes from its user (a count, a band number, a clock offset), checked
// before they are read: a value that is no whole number, or one out of range, is refused in one
// short line that says what is taken ("a whole number of 1 or more, not 'abc'"). The command line
// and the Python module check with these alike.
#pragma once

#include <climits>
#include <cstdint>
#include <string>

namespace pyx::k7 {

// The largest clock offset k7 takes, in seconds (about 31 years; a GPS receiver's week count
// rolling over puts its clock 619,315,200 s back).
inline constexpr std::int64_t kMaxClockOffset = 1000000000;

// The range a check takes, as its refusal says it: "of 1 or more" (up to an int's largest value,
// which no count of k7 reaches), "of 200 to 20000".
std::string WholeNumberRange(long long low, long long high);

// Empty where `text` is a whole number (decimal digits, a sign allowed) from `low` to `high`;
// else the refusal, `what` naming the value ("a band number of 1 to 5, not 'x'").
std::string WholeNumberRefusal(const std::string& text, long long low, long long high = INT_MAX,
                               const std::string& what = "a whole number");

// The check of a clock offset: whole seconds within kMaxClockOffset either way.
std::string ClockOffsetRefusal(const std::string& text);

} // namespace pyx::k7
