// The host's narrow paths: the recording path as SQLite wants it, and where a folder text ends in
// a separator. The host hands paths over as narrow text: on Windows in the system's ANSI code
// page, which goes through UTF-16 to UTF-8; on POSIX systems the narrow text already is the file
// system's encoding and passes through unchanged.
#pragma once

#include <string>
#include <string_view>

namespace pyx {

// Fills `utf8` with the UTF-8 form of `narrow` (which holds no NUL). Answers false, leaving
// `utf8` unspecified, when the system cannot convert the path.
bool NarrowPathToUtf8(std::string_view narrow, std::string& utf8);

// Whether the last character of `narrow` (host encoding) is a separator, "\" or "/". Windows reads
// the text in the system's ANSI code page, where the second byte of a two-byte character may
// have the value of "\" without being one (0x5C ends 表 and ソ in code page 932).
bool EndsInSeparator(std::string_view narrow);

// The narrow path as handed to the file system. Windows takes it as it is; on POSIX systems a
// backslash is read as the separator it is in the host's paths ("dir\name" opens "dir/name").
std::string NativeFilePath(std::string_view narrow);

} // namespace pyx
