// The URI by which a recording database is handed to SQLite: "file:" and the path, every byte of
// it that could mean something in a URI percent-encoded, so that the path SQLite decodes is
// exactly the path given (whatever its form: POSIX, drive, UNC or "\\?\") and nothing in it can
// add a parameter; then the parameters chosen here.
//
//   path starts with   URI                          why
//   "/"                "file://" + path             an empty authority, so "//x" stays a path
//   anything else      "file:" + path               no authority: "C:\", "\\server", relative
//
// Kept as they are: A-Z a-z 0-9 - . _ ~ / \ :   Percent-encoded: every other byte ("%", "?",
// "#", "&", "=", blanks, bytes outside ASCII, ...).
#pragma once

#include <string>
#include <string_view>

namespace pyx {

// `immutable` adds "?immutable=1": SQLite then reads the file as it is, without locks, and
// looks for no journal or log beside it. May throw std::bad_alloc.
std::string DatabaseUri(std::string_view path, bool immutable);

} // namespace pyx
