// k7 inspect --json's one document, written as the recordings come, so that a survey of any
// number of recordings is printed in the same memory:
//   {
//     "recordings": [ ...one object per recording... ],
//     "complete": true
//   }
// laid out as nlohmann's dump with an indent of 2 would lay out the whole.
#pragma once

#include <cstdio>
#include <string>

#include <nlohmann/json.hpp>

namespace pyx::k7 {

// One recording's object as the document holds it before its lines are indented into the array:
// nlohmann's dump with an indent of 2, bytes of a stored text that are not UTF-8 replaced by
// U+FFFD.
std::string RecordingJsonText(const nlohmann::ordered_json& recording);

class InspectJsonStream {
public:
  explicit InspectJsonStream(std::FILE* out) : out_(out) {}
  // One recording's object, printed at once.
  void Add(const nlohmann::ordered_json& recording);
  // The end of the array and whether every recording was imported whole.
  void Finish(bool complete);

private:
  std::FILE* out_;
  bool first_ = true;
};

} // namespace pyx::k7
