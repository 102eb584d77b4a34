// A recording as k7.open finds it: the path checked as k7 checks a recording named on its command
// line, the stored station row, and the series header the host would be given, read by a run of
// the converter that reads no band file. What cannot be opened is said in k7's own one line.
#pragma once

#include <stdexcept>
#include <string>

#include "tools/k7/run/recording_inspection.h"

namespace pyx::python {

// No file or folder at the path: "PATH: no such file or folder".
class RecordingMissing : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// Anything else that keeps the recording from being read, in the line k7 prints for it
// ("S01.RTS1: a band file of recording S01.mtb; name the .mtb", "x.mtb: skipped: station query
// cannot be prepared (SQLite: file is not a database)").
class RecordingFault : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// Every view of the recording (its stored row, its header, each band's read, inspect()) comes from
// the one read of its station row made here.
struct OpenedRecording {
  std::string path; // as given, in the system's narrow encoding
  StationReading reading;
  k7::HeaderFields header;
  const StoredRow& row() const { return reading.row; }
};

// Throws RecordingMissing or RecordingFault, std::bad_alloc where memory ran out.
OpenedRecording OpenRecording(const std::string& narrowPath);

// The line for a read whose recording can no longer be converted (its database changed since it
// was opened), or empty; throws std::bad_alloc where the converter ran out of memory.
std::string ReadFault(const k7::Inspection& inspection);

} // namespace pyx::python
