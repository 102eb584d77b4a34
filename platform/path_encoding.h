// The recording path as SQLite wants it. The host hands paths over as narrow text: on Windows in
// the system's ANSI code page, which goes through UTF-16 to UTF-8; on POSIX systems the narrow
// text already is the file system's encoding and passes through unchanged.
#pragma once

#include <string>
#include <string_view>

namespace pyx {

// Fills `utf8` with the UTF-8 form of `narrow` (which holds no NUL). Answers false, leaving
// `utf8` unspecified, when the system cannot convert the path.
bool NarrowPathToUtf8(std::string_view narrow, std::string& utf8);

// The narrow path as handed to the file system. Windows takes it as it is; on POSIX systems a
// backslash is read as the separator it is in the host's paths ("dir\name" opens "dir/name").
std::string NativeFilePath(std::string_view narrow);

} // namespace pyx
