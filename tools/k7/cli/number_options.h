// Whole-number options of k7's command line, checked before they are read by the checks of
// run/whole_number.h ("--jobs: a whole number of 1 or more, not 'abc'"), and handed on without
// leading zeros, so that CLI11 reads them as the decimal numbers they are: given to an option as
// a transform, not a check (a check may not change the text).
#pragma once

#include <climits>
#include <string>

#include <CLI/CLI.hpp>

#include "tools/k7/run/whole_number.h"

namespace pyx::k7 {

// A check of an int option's text: a whole number (decimal digits, a sign allowed) from `low` to
// `high`; `what` names it in the refusal ("a band number" for "a band number of 1 to 5").
CLI::Validator WholeNumber(long long low, long long high = INT_MAX,
                           const std::string& what = "a whole number");

// The check of --clock-offset: whole seconds within kMaxClockOffset either way.
CLI::Validator ClockOffsetSeconds();

} // namespace pyx::k7
