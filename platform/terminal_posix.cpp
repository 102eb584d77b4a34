/*
 * Asks isatty about the standard error descriptor; a redirected file answers false.
 */
#if !defined(_WIN32)

#include <unistd.h>

#include "platform/terminal.h"

namespace pyx {

bool StandardErrorIsTerminal() {
  return isatty(STDERR_FILENO) != 0;
}

} // namespace pyx

#endif
