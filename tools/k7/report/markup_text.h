// Text of the user's files (a line name, a site, a path) and of k7's own in HTML and SVG: made
// valid text first (run/valid_text.h), then every character that markup reads as markup written
// as a character reference (& < > " '), so that it shows as the text it is, in an element's text
// and in an attribute's value alike.
#pragma once

#include <string>
#include <string_view>

namespace pyx::k7 {

std::string Markup(std::string_view bytes);

} // namespace pyx::k7
