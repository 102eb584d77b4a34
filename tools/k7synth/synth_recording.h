// Writing a synthetic recording: <folder>/<base>.mtb and the band files <base>.RTS5 to
// <base>.RTS1, streamed in fixed-size pieces so that memory does not grow with the recording.
// This is the entry point of the generator library: it brings in the plan, the presets and the
// prediction of the host's events.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/k7synth/expected_events.h"
#include "tools/k7synth/presets.h"
#include "tools/k7synth/recording_plan.h"

namespace pyx::k7synth {

struct WrittenFile {
  enum class Kind { kDatabase, kBandFile, kRemoved };
  Kind kind = Kind::kBandFile;
  std::string path;
  int digit = 0; // band files only
  std::uint64_t bytes = 0;
  std::int64_t records = 0;      // complete records (band files)
  bool endsInsideRecord = false; // the file was cut inside a record
};

struct WriteResult {
  bool ok = false;
  std::string error;
  std::vector<WrittenFile> files;
};

// Writes every file of `plan`, replacing files of the same names; a band that is not present
// and a database of form kAbsent leave no file behind.
WriteResult WriteRecording(const RecordingPlan& plan);

} // namespace pyx::k7synth
