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

#include "tools/k7/run/valid_text.h"

namespace pyx::k7 {

// One recording's object as the document holds it before its lines are indented into the array:
// nlohmann's dump with an indent of 2, every string made valid text (valid_text.h) before JSON's
// own escaping. `replaced` gets each string that changed, by its place in the object
// ("stationRow.lineName", "header.channels[2].sensor").
std::string RecordingJsonText(nlohmann::ordered_json recording, ReplacedTexts& replaced);

class InspectJsonStream {
public:
  explicit InspectJsonStream(std::FILE* out) : out_(out) {}
  // One recording's object, printed at once; its strings that had to be made valid go into
  // `replaced`.
  void Add(nlohmann::ordered_json recording, ReplacedTexts& replaced);
  // The end of the array and whether every recording was imported whole.
  void Finish(bool complete);

private:
  std::FILE* out_;
  bool first_ = true;
};

} // namespace pyx::k7
