// The text of a JSON document written piece by piece, for report.json, whose arrays of frequency
// bins are too long to hold the whole document as values: strings are escaped by nlohmann's own
// serialiser, numbers are the shortest text that reads back as the same double (std::to_chars,
// a whole number with ".0" as nlohmann writes a double), NaN and the infinities null. Commas
// come between the values of an object or array; no space is written.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pyx::k7 {

class JsonText {
public:
  JsonText& OpenObject();
  JsonText& CloseObject();
  JsonText& OpenArray();
  JsonText& CloseArray();
  // The name of the object's next member.
  JsonText& Key(std::string_view name);
  JsonText& String(std::string_view text); // valid UTF-8 (run/valid_text.h)
  JsonText& Number(double value);
  JsonText& Integer(std::int64_t value);
  JsonText& Boolean(bool value);
  JsonText& Null();
  JsonText& Numbers(const std::vector<double>& values);

  std::string Take() { return std::move(text_); }

private:
  void BeforeValue();
  std::string text_;
  std::vector<bool> empty_; // per open object or array: nothing in it yet
  bool afterKey_ = false;
};

} // namespace pyx::k7
