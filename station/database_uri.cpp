/*
 * Builds a SQLite URI in one pass over the path, copying the bytes the filter accepts and escaping
 * the others.
 */
#include "station/database_uri.h"

namespace pyx {

namespace {

bool KeptAsItIs(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~' || c == '/' || c == '\\' || c == ':';
}

} // namespace

std::string DatabaseUri(std::string_view path, bool immutable) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string uri = !path.empty() && path.front() == '/' ? "file://" : "file:";
  // Worst case: three characters for each byte, plus the 12 of "?immutable=1".
  uri.reserve(uri.size() + path.size() * 3 + 12);
  for (const char ch : path) {
    // Where char is signed, a byte such as 0xC3 would be negative, and its shift would index
    // outside kHex.
    const auto c = static_cast<unsigned char>(ch);
    if (KeptAsItIs(c)) {
      uri.push_back(ch);
      continue;
    }
    uri.push_back('%');
    uri.push_back(kHex[c >> 4]);
    uri.push_back(kHex[c & 0x0F]);
  }
  if (immutable) uri.append("?immutable=1");
  return uri;
}

} // namespace pyx
