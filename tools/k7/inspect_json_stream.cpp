#include "tools/k7/inspect_json_stream.h"

namespace pyx::k7 {

std::string RecordingJsonText(const nlohmann::ordered_json& recording) {
  return recording.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

void InspectJsonStream::Add(const nlohmann::ordered_json& recording) {
  const std::string text = RecordingJsonText(recording);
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
