// Fixed-width, blank-padded single-byte text: the form of every path, name and label inside the
// plug-in. Only the blank (0x20) pads; every other byte, NUL included, is content. Positions are
// numbered from 1, as the record format and the host contract number them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace pyx {

inline constexpr char kBlank = ' ';

class FixedText {
public:
  explicit FixedText(std::size_t width) : chars_(width, kBlank) {}

  std::size_t width() const { return chars_.size(); }
  const char* data() const { return chars_.data(); }
  char* data() { return chars_.data(); }
  std::string_view view() const { return chars_; }

  // Character at 1-based position `pos`.
  char at(std::size_t pos) const { return chars_[pos - 1]; }

private:
  std::string chars_;
};

// Copies `source` in from position 1; a shorter source leaves blanks after it, a longer one is cut.
void Assign(FixedText& target, std::string_view source);

// Leaves the text all blanks.
void Blank(FixedText& target);

// Position of the last non-blank character; 0 for an empty (all-blank) text.
std::size_t TrimmedLength(std::string_view text);
inline std::size_t TrimmedLength(const FixedText& text) {
  return TrimmedLength(text.view());
}

// The first TrimmedLength characters.
std::string_view Trim(std::string_view text);
inline std::string_view Trim(const FixedText& text) {
  return Trim(text.view());
}

// Same width, leading blanks moved from the front to the end.
std::string LeftAdjust(std::string_view text);

// All characters of every part, in order (a fixed-width part brings its trailing blanks).
std::string Concatenate(std::initializer_list<std::string_view> parts);

// Position of the last occurrence of `c`; 0 when it does not occur.
std::size_t LastIndex(std::string_view text, char c);

// Brings a NUL-terminated string into `target`: blanks it, then copies bytes up to the first NUL
// or the width, whichever comes first. Never reads past the width. A null pointer leaves it blank.
void FromCString(FixedText& target, const char* source);

} // namespace pyx
