// Whole-number options of k7's command line, checked before they are read: a value that is no
// whole number, or one out of range, is refused in one short line that says what is taken
// ("--jobs: a whole number of 1 or more, not 'abc'").
#pragma once

#include <climits>
#include <string>

#include <CLI/CLI.hpp>

namespace pyx::k7 {

// The range the option takes, as the refusal says it: "of 1 or more" (up to an int's largest
// value, which no count of k7 reaches), "of 200 to 20000".
std::string WholeNumberRange(long long low, long long high);

// A check of an int option's text: a whole number (decimal digits, a sign allowed) from `low` to
// `high`; `what` names it in the refusal ("a band number" for "a band number of 1 to 5").
CLI::Validator WholeNumber(long long low, long long high = INT_MAX,
                           const std::string& what = "a whole number");

// The check of --clock-offset: whole seconds within kMaxClockOffset either way.
CLI::Validator ClockOffsetSeconds();

} // namespace pyx::k7
