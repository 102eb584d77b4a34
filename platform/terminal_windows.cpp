/*
 * Asks _isatty about stderr's descriptor; character devices other than consoles also answer true.
 */
#if defined(_WIN32)

#include <io.h>

#include <cstdio>

#include "platform/terminal.h"

namespace pyx {

bool StandardErrorIsTerminal() {
  return _isatty(_fileno(stderr)) != 0;
}

} // namespace pyx

#endif
