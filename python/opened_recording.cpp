/*
 * Turns a path into an opened recording in stages, each throwing before the next begins: path
 * checks, one station row read, then a converter run on that row, judged by ReadFault.
 */
#include "python/opened_recording.h"

#include <filesystem>
#include <memory>
#include <new>
#include <system_error>

#include "tools/k7/run/recording_paths.h"

namespace pyx::python {

namespace fs = std::filesystem;

std::string ReadFault(const k7::Inspection& inspection) {
  // Comes before the line is built, so Guarded reports MemoryError, not RecordingError.
  if (inspection.run.report.OutOfMemory()) throw std::bad_alloc();
  std::string line = inspection.SkipLine();
  // Guarantees that an empty result means a header exists; OpenRecording dereferences it on that
  // ground.
  if (line.empty() && !inspection.header) line = inspection.path + ": skipped: no header was built";
  return line;
}

OpenedRecording OpenRecording(const std::string& narrowPath) {
  // With an error code, a failed status doesn't throw; the path goes on to the checks below.
  std::error_code ec;
  if (fs::is_directory(fs::status(narrowPath, ec))) {
    throw RecordingFault(narrowPath + ": a folder; name one .mtb recording");
  }
  const k7::RecordingPaths paths = k7::ExpandRecordingPaths({narrowPath});
  if (!paths.problems.empty()) {
    const k7::PathProblem& p = paths.problems.front();
    if (p.missing) throw RecordingMissing(p.Line());
    throw RecordingFault(p.Line());
  }
  auto state = std::make_unique<ConverterState>();
  StationReading reading;
  ReadStation(narrowPath, state->database, reading);
  const k7::Inspection in =
      k7::InspectRecording(narrowPath, *state, nullptr, k7::kNoBand, &reading);
  const std::string fault = ReadFault(in);
  if (!fault.empty()) throw RecordingFault(fault);
  return OpenedRecording{narrowPath, std::move(reading), *in.header};
}

} // namespace pyx::python
