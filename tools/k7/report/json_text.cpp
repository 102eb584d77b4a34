/*
 * Builds JSON in one growing string, with a stack of flags deciding where commas go. Keys and
 * values pass through BeforeValue, which writes the comma; opening an object or array pushes a
 * flag and closing it pops one, so the caller must pair them and give each key one value.
 */
#include "tools/k7/report/json_text.h"

#include <charconv>
#include <cmath>

#include <nlohmann/json.hpp>

namespace pyx::k7 {

void JsonText::BeforeValue() {
  // The key has already taken the comma, so its value takes none: Key a, Integer 1, Key b gives
  // "a":1,"b": with one comma.
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (!empty_.empty()) {
    if (!empty_.back()) text_ += ',';
    empty_.back() = false;
  }
}

JsonText& JsonText::OpenObject() {
  BeforeValue();
  text_ += '{';
  empty_.push_back(true);
  return *this;
}

JsonText& JsonText::CloseObject() {
  text_ += '}';
  empty_.pop_back();
  return *this;
}

JsonText& JsonText::OpenArray() {
  BeforeValue();
  text_ += '[';
  empty_.push_back(true);
  return *this;
}

JsonText& JsonText::CloseArray() {
  text_ += ']';
  empty_.pop_back();
  return *this;
}

JsonText& JsonText::Key(std::string_view name) {
  BeforeValue();
  text_ += nlohmann::json(std::string(name)).dump();
  text_ += ':';
  afterKey_ = true;
  return *this;
}

JsonText& JsonText::String(std::string_view value) {
  BeforeValue();
  text_ += nlohmann::json(std::string(value)).dump();
  return *this;
}

JsonText& JsonText::Number(double value) {
  BeforeValue();
  if (!std::isfinite(value)) {
    text_ += "null";
    return *this;
  }
  char digits[32];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  const std::string_view written(digits, static_cast<std::size_t>(end - digits));
  text_ += written;
  // 3.0 comes from to_chars as "3" and becomes "3.0"; 0.5 and 1e+30 already read as doubles and
  // stay.
  if (written.find_first_of(".e") == std::string_view::npos) text_ += ".0";
  return *this;
}

JsonText& JsonText::Integer(std::int64_t value) {
  BeforeValue();
  text_ += std::to_string(value);
  return *this;
}

JsonText& JsonText::Boolean(bool value) {
  BeforeValue();
  text_ += value ? "true" : "false";
  return *this;
}

JsonText& JsonText::Null() {
  BeforeValue();
  text_ += "null";
  return *this;
}

JsonText& JsonText::Numbers(const std::vector<double>& values) {
  OpenArray();
  text_.reserve(text_.size() + values.size() * 24);
  for (const double v : values)
    Number(v);
  return CloseArray();
}

} // namespace pyx::k7
