/*
 * Writes a stored value so that its kind shows in the text: quotes mark a text, x and quotes a
 * blob, a point or an exponent a real.
 */
#include "tools/k7/run/stored_text.h"

#include <cstdio>

#include "tools/k7/run/quoted_bytes.h"
#include "tools/k7/run/utc_time.h"

namespace pyx::k7 {

std::string StoredText(const StoredValue& v) {
  switch (v.kind) {
  case StoredValue::Kind::kNull:
    return "NULL";
  case StoredValue::Kind::kInteger:
    return std::to_string(v.integer);
  case StoredValue::Kind::kReal: {
    std::string s = Shortest(v.real);
    // Shortest gives 1203 for 1203.0, which would look like an integer; the n in the set finds inf
    // and nan, which stay as they are.
    if (s.find_first_of(".eEn") == std::string::npos) s += ".0"; // a real stays a real
    return s;
  }
  case StoredValue::Kind::kText:
    return "'" + Quoted(v.bytes) + "'";
  case StoredValue::Kind::kBlob: {
    std::string hex = "x'";
    for (const char ch : v.bytes) {
      char h[4];
      std::snprintf(h, sizeof h, "%02x", static_cast<unsigned char>(ch));
      hex += h;
    }
    return hex + "'";
  }
  }
  return "?";
}

} // namespace pyx::k7
