// Whether a program's standard error goes to a terminal (a console on Windows), where a line
// redrawn in place (a progress bar) is seen as such.
#pragma once

namespace pyx {

bool StandardErrorIsTerminal();

} // namespace pyx
