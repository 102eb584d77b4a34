/*
 * Returns getpid's number, which is positive and so survives the unsigned cast.
 */
#if !defined(_WIN32)

#include <unistd.h>

#include "platform/process_identity.h"

namespace pyx {

std::uint32_t CurrentProcessId() {
  return static_cast<std::uint32_t>(getpid());
}

} // namespace pyx

#endif
