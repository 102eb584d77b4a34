// Valid text: well-formed UTF-8 without control characters (tab, line feed and carriage return
// aside) and without noncharacters, the text that every format k7 writes holds as it is: XML 1.0
// (which refuses the other C0 controls, U+FFFE and U+FFFF, and advises against the rest), JSON,
// CSV, and the plot's title (cairo refuses every noncharacter). A text from the user's files (a
// line name of a recording's database, a site name of a station table, a path) may hold
// anything; k7 writes each through ValidText, one rule for every format, so that the same text
// reads the same in all of them:
//
//   bytes that are not well-formed UTF-8     one U+FFFD for each maximal part of an ill-formed
//   (a stray continuation byte, an overlong   sequence, as Unicode recommends and as Python's
//   form, a surrogate, a code point past      "replace" decoder does: ED A0 80 (a surrogate)
//   U+10FFFF, a sequence cut short)           gives three, F0 9F 98 (cut short) one
//   a control character: U+0000 to U+001F     one U+FFFD for each
//   but tab, LF and CR; U+007F to U+009F
//   a noncharacter: U+FDD0 to U+FDEF, the     one U+FFFD for each
//   last two of every plane (U+FFFE, U+FFFF,
//   U+1FFFE, ...)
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

  // What is kept of each text ("the line name of S01.mtb \"L\xed\xa0\x80\""), and those of
  // another output taken in, each once: an output that holds the texts of others (the network's
  // StationXML, of its recordings' StationXML) says so of them too.
  const std::vector<std::string>& said() const { return texts_; }
  void Take(const std::vector<std::string>& said);

  // "WHERE: U+FFFD in place of what is not valid text (bytes that are not UTF-8, control
  // characters, noncharacters) in the line name of S01.mtb "L\xed\xa0\x80" and ...", the texts
  // as they were, every byte that is not printable ASCII as \xhh (quoted_bytes.h); empty when
  // nothing was changed.
  std::string Note(const std::string& where) const;

private:
  std::vector<std::string> texts_; // what, then the text as it was, quoted
};

} // namespace pyx::k7
