/*
 * Fills, trims, shifts and joins blank-padded text. The functions that write into a FixedText go
 * through data() and leave its width as it was, while Trim returns a view into its argument's
 * storage, which must outlive it.
 */
#include "text/fixed_text.h"

#include <algorithm>
#include <cstring>

namespace pyx {

void Assign(FixedText& target, std::string_view source) {
  // Bounding n by both sizes keeps copy and padding inside the target: "abc" into width 5 copies 3
  // and blanks 2.
  const std::size_t n = std::min(source.size(), target.width());
  // An empty source may have no storage at all (a null pointer): nothing is copied from it.
  if (n > 0) std::memcpy(target.data(), source.data(), n);
  std::memset(target.data() + n, kBlank, target.width() - n);
}

void Blank(FixedText& target) {
  std::memset(target.data(), kBlank, target.width());
}

std::size_t TrimmedLength(std::string_view text) {
  std::size_t n = text.size();
  while (n > 0 && text[n - 1] == kBlank)
    --n;
  return n;
}

std::string_view Trim(std::string_view text) {
  return text.substr(0, TrimmedLength(text));
}

std::string LeftAdjust(std::string_view text) {
  std::size_t lead = 0;
  while (lead < text.size() && text[lead] == kBlank)
    ++lead;
  std::string out(text.substr(lead));
  // An all-blank text of 4 gives lead 4, an empty remainder, then 4 blanks again.
  out.append(lead, kBlank);
  return out;
}

std::string Concatenate(std::initializer_list<std::string_view> parts) {
  std::size_t total = 0;
  for (std::string_view p : parts)
    total += p.size();
  std::string out;
  out.reserve(total);
  for (std::string_view p : parts)
    out.append(p);
  return out;
}

std::size_t LastIndex(std::string_view text, char c) {
  const std::size_t at = text.rfind(c);
  return at == std::string_view::npos ? 0 : at + 1;
}

void FromCString(FixedText& target, const char* source) {
  Blank(target);
  if (source == nullptr) return;
  char* out = target.data();
  // The width is tested before source[i] is read, so a source filling the whole width needs no
  // NUL.
  for (std::size_t i = 0; i < target.width() && source[i] != '\0'; ++i)
    out[i] = source[i];
}

} // namespace pyx
