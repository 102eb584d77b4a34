#include "tools/k7/run/valid_text.h"

#include <algorithm>
#include <cstdint>

#include "tools/k7/run/quoted_bytes.h"

namespace pyx::k7 {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD"; // U+FFFD

// The well-formed UTF-8 sequences as Unicode lists them: by the first byte, the sequence's length
// and the range of its second byte (every later byte is 80 to BF). The ranges leave out the
// overlong forms (C0, C1, E0 80 to 9F, F0 80 to 8F), the surrogates (ED A0 to BF) and what lies
// past U+10FFFF (F4 90 and up, F5 to FF).
struct Lead {
  int length; // 0: no sequence starts with this byte
  unsigned char low;
  unsigned char high;
};

Lead LeadOf(unsigned char b) {
  if (b < 0x80) return {1, 0, 0};
  if (b < 0xC2) return {0, 0, 0};
  if (b < 0xE0) return {2, 0x80, 0xBF};
  if (b == 0xE0) return {3, 0xA0, 0xBF};
  if (b == 0xED) return {3, 0x80, 0x9F};
  if (b < 0xF0) return {3, 0x80, 0xBF};
  if (b == 0xF0) return {4, 0x90, 0xBF};
  if (b < 0xF4) return {4, 0x80, 0xBF};
  if (b == 0xF4) return {4, 0x80, 0x8F};
  return {0, 0, 0};
}

// Neither a control character (tab, line feed and carriage return aside) nor a noncharacter. (A
// surrogate or a code point past U+10FFFF never gets here: it is no well-formed UTF-8.)
bool Kept(std::uint32_t c) {
  if (c < 0x20) return c == '\t' || c == '\n' || c == '\r';
  if (c >= 0x7F && c <= 0x9F) return false;
  return (c < 0xFDD0 || c > 0xFDEF) && (c & 0xFFFEu) != 0xFFFEu;
}

} // namespace

std::string ValidText(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto first = static_cast<unsigned char>(bytes[i]);
    const Lead lead = LeadOf(first);
    if (lead.length == 0) {
      out += kReplacement;
      ++i;
      continue;
    }
    // The longest start of a well-formed sequence: the whole of it, or the maximal part that one
    // U+FFFD stands for.
    std::uint32_t c = lead.length == 1 ? first : first & (0xFFu >> (lead.length + 1));
    std::size_t n = 1;
    for (; n < static_cast<std::size_t>(lead.length) && i + n < bytes.size(); ++n) {
      const auto b = static_cast<unsigned char>(bytes[i + n]);
      const unsigned char low = n == 1 ? lead.low : 0x80;
      const unsigned char high = n == 1 ? lead.high : 0xBF;
      if (b < low || b > high) break;
      c = (c << 6) | (b & 0x3Fu);
    }
    if (n < static_cast<std::size_t>(lead.length) || !Kept(c)) {
      out += kReplacement;
    } else {
      out.append(bytes.substr(i, n));
    }
    i += n;
  }
  return out;
}

std::string ReplacedTexts::Valid(std::string_view text, const std::string& what) {
  std::string valid = ValidText(text);
  if (valid == text) return valid;
  const std::string said = what + " \"" + Quoted(text) + "\"";
  if (std::find(texts_.begin(), texts_.end(), said) == texts_.end()) texts_.push_back(said);
  return valid;
}

void ReplacedTexts::Take(const std::vector<std::string>& said) {
  for (const std::string& text : said) {
    if (std::find(texts_.begin(), texts_.end(), text) == texts_.end()) texts_.push_back(text);
  }
}

std::string ReplacedTexts::Note(const std::string& where) const {
  if (texts_.empty()) return "";
  std::string note = where + ": U+FFFD in place of what is not valid text (bytes that are not "
                             "UTF-8, control characters, noncharacters) in ";
  for (std::size_t k = 0; k < texts_.size(); ++k) {
    if (k > 0) note += k + 1 == texts_.size() ? " and " : ", ";
    note += texts_[k];
  }
  return note;
}

} // namespace pyx::k7
