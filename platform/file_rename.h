// A finished file moved to its own name in the same folder, in one step of the file system: a
// reader sees either no file or the whole one. Without `replace`, a file that exists under the
// name (one that came after the run checked for it) is never replaced: the move fails instead.
#pragma once

#include <string>

namespace pyx {

// False, with the system's reason in `error`, when the file could not be moved.
bool MoveIntoPlace(const char* utf8From, const char* utf8To, bool replace, std::string& error);

} // namespace pyx
