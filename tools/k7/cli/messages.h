// What every subcommand of k7 says on standard error.
#pragma once

#include <string>

namespace pyx::k7 {

// One line on standard error, "k7: " first.
void Complain(const std::string& line);

} // namespace pyx::k7
