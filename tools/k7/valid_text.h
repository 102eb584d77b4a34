// Text that every format k7 writes can hold as it is: UTF-8 of the characters XML 1.0 allows (tab,
// line feed, carriage return, U+0020 to U+D7FF, U+E000 to U+FFFD, U+10000 to U+10FFFF). A text
// from the user's files (a line name of a recording's database, a site name of a station table, a
// path) may hold anything; k7 writes each into StationXML, JSON and CSV through ValidText, one rule
// for every format, so that the same text reads the same in all of them:
//
//   bytes that are not well-formed UTF-8     one U+FFFD for each maximal part of an ill-formed
//   (a stray continuation byte, an overlong   sequence, as Unicode recommends and as Python's
//   form, a surrogate, a code point past      "replace" decoder does: ED A0 80 (a surrogate)
//   U+10FFFF, a sequence cut short)           gives three, F0 9F 98 (cut short) one
//   a character XML 1.0 cannot hold: the      one U+FFFD for each
//   control characters but tab, LF and CR,
//   U+FFFE, U+FFFF
//
// Every other character is kept as it is, so that valid text passes unchanged. JSON's and CSV's
// own rules (escaping, quoting) apply after this, to the valid text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pyx::k7 {

std::string ValidText(std::string_view bytes);

// The texts of one output that ValidText changed, for the one line on standard error that says
// so.
class ReplacedTexts {
public:
  // `text` as ValidText makes it; where that changes it, `what` ("the line name of S01.mtb",
  // "header.line") and the text as it was are kept for the note (each once).
  std::string Valid(std::string_view text, const std::string& what);

  bool empty() const { return texts_.empty(); }

  // "WHERE: U+FFFD in place of what is not valid text (bytes that are not UTF-8, or characters
  // XML 1.0 cannot hold) in the line name of S01.mtb "L\xed\xa0\x80" and ...", the texts as they
  // were with every byte that is not printable ASCII as \xhh; empty when nothing was changed.
  std::string Note(const std::string& where) const;

private:
  std::vector<std::string> texts_; // what, then the text as it was, quoted
};

} // namespace pyx::k7
