// What a folder's file system makes of a file name: how long a name it takes, and which names it
// takes for the same one when it compares names without regard to case.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace pyx {

// The longest file name (one component) the file system of `utf8Folder` takes, in the units of
// FileNameLength: POSIX: bytes (pathconf's _PC_NAME_MAX, 255 when it does not say); Windows:
// UTF-16 units (255).
std::size_t FileNameLimit(const char* utf8Folder);

// The length of a UTF-8 file name in the units the system limits it in.
std::size_t FileNameLength(std::string_view utf8Name);

// The name as a file system that ignores case sees it: Windows: the system's upper case of every
// character (as its file systems compare names); POSIX: ASCII letters in upper case.
std::string CaseFoldedName(std::string_view utf8Name);

} // namespace pyx
