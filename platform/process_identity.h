// The running process's number as the system gives it, to make names no other process of the
// same moment makes (temporary files).
#pragma once

#include <cstdint>

namespace pyx {

std::uint32_t CurrentProcessId();

} // namespace pyx
