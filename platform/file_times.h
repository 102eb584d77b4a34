// When a file was last written, in whole seconds since 1970 (UTC), for texts that must be the
// same for the same file: a document's creation time taken from the file it describes.
#pragma once

#include <cstdint>

namespace pyx {

// The last modification of what `utf8Path` names; 0 when it cannot be had.
std::int64_t ModificationSeconds(const char* utf8Path);

} // namespace pyx
