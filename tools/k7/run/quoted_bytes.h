// A text of the user's files as k7's reports and messages show it, whatever bytes it holds: every
// byte shown, none able to cut the line or end it early (a NUL), none taken by the terminal.
#pragma once

#include <string>
#include <string_view>

namespace pyx::k7 {

// Printable ASCII as it is, every other byte, ' and \ as \xhh: "L12\x00" for L12 and a NUL.
std::string Quoted(std::string_view bytes);

} // namespace pyx::k7
