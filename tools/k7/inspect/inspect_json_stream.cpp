#include "tools/k7/inspect/inspect_json_stream.h"

#include <utility>

namespace pyx::k7 {
namespace {

// Every string below `value` made valid text, each known by its place from the object's top.
void MakeStringsValid(nlohmann::ordered_json& value, const std::string& place,
                      ReplacedTexts& replaced) {
  if (value.is_string()) {
    value = replaced.Valid(value.get_ref<const std::string&>(), place);
    return;
  }
  if (value.is_object()) {
    for (auto& [key, member] : value.items())
      MakeStringsValid(member, place.empty() ? key : place + "." + key, replaced);
    return;
  }
  if (value.is_array()) {
    for (std::size_t k = 0; k < value.size(); ++k)
      MakeStringsValid(value[k], place + "[" + std::to_string(k) + "]", replaced);
  }
}

} // namespace

std::string RecordingJsonText(nlohmann::ordered_json recording, ReplacedTexts& replaced) {
  MakeStringsValid(recording, "", replaced);
  // Every string is valid UTF-8 now: the dump's own handler has nothing left to replace.
  return recording.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

void InspectJsonStream::Add(nlohmann::ordered_json recording, ReplacedTexts& replaced) {
  const std::string text = RecordingJsonText(std::move(recording), replaced);
  // Every line of the object two levels in, as an element of the document's array.
  std::string nested = first_ ? "{\n  \"recordings\": [\n    " : ",\n    ";
  for (const char c : text) {
    nested += c;
    if (c == '\n') nested += "    ";
  }
  std::fputs(nested.c_str(), out_);
  first_ = false;
}

void InspectJsonStream::Finish(bool complete) {
  const std::string head = first_ ? "{\n  \"recordings\": []" : "\n  ]";
  std::fputs((head + ",\n  \"complete\": " + (complete ? "true" : "false") + "\n}\n").c_str(),
             out_);
}

} // namespace pyx::k7
