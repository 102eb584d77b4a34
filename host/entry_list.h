// The entries of an import request read from a text file, one per line: a batch of any size,
// beyond what a command line can hold.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pyx::host {

// The lines of `text`, each as it is but for its line end ("\n" or "\r\n"). An empty line is an
// empty entry; the end of the last line needs no line end, and a final line end opens no further
// entry.
std::vector<std::string> EntryLines(std::string_view text);

// Appends the lines of the file at `path` to `entries`. Only a regular file is read. False, with
// `error` saying why, when the file cannot be read.
bool ReadEntryFile(const std::string& path, std::vector<std::string>& entries, std::string& error);

} // namespace pyx::host
