/*
 * Renders arbitrary bytes as printable ASCII, judging each byte alone.
 */
#include "tools/k7/run/quoted_bytes.h"

#include <cstdio>

namespace pyx::k7 {

std::string Quoted(std::string_view bytes) {
  std::string out;
  for (const char ch : bytes) {
    // Unsigned, so that byte 0xFF prints as \xff and is not sign-extended.
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c > 0x7E || c == '\'' || c == '\\') {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    } else {
      out += ch;
    }
  }
  return out;
}

} // namespace pyx::k7
