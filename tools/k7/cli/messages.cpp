/*
 * Adds the prefix and the newline, so callers pass neither.
 */
#include "tools/k7/cli/messages.h"

#include <cstdio>

namespace pyx::k7 {

void Complain(const std::string& line) {
  std::fprintf(stderr, "k7: %s\n", line.c_str());
}

} // namespace pyx::k7
