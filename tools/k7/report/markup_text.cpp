/*
 * Escapes markup in a single pass after ValidText, so the ampersand of a reference it has just
 * written is never escaped again.
 */
#include "tools/k7/report/markup_text.h"

#include "tools/k7/run/valid_text.h"

namespace pyx::k7 {

std::string Markup(std::string_view bytes) {
  const std::string text = ValidText(bytes);
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
    case '&':
      out += "&amp;";
      break;
    case '<':
      out += "&lt;";
      break;
    case '>':
      out += "&gt;";
      break;
    case '"':
      out += "&quot;";
      break;
    case '\'':
      out += "&#39;";
      break;
    default:
      out += c;
    }
  }
  return out;
}

} // namespace pyx::k7
