// The whole text of a small file the user names (a station table, a coil calibration): opened
// only when it is a regular file, so that a FIFO or a device in its place never blocks the run,
// and read as it is, whatever its encoding.
#pragma once

#include <string>

namespace pyx::k7 {

// False, with `reason` set ("no such file or not a regular file", "larger than 64 MiB", ...),
// when the text cannot be had.
bool ReadTextFile(const std::string& path, std::string& text, std::string& reason);

} // namespace pyx::k7
