// One recording through the plug-in's own converter, in-process: k7 binds a host table of its
// own procedures that pass every call on to an observer, and reads the band files through a byte
// source that says which band file is open. What the observer sees is exactly what a host
// receives from the DLL, plus the raw words of each delivered record.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "import/convert_file.h"

namespace pyx::k7 {

// What a run passes on, call by call. Bands are numbered 1 to 5 as the host knows them.
class RecordingObserver {
public:
  virtual ~RecordingObserver() = default;
  // The converter tried to open the band's file.
  virtual void OnBandOpened(int /*band*/, bool /*opened*/, std::uint64_t /*size*/) {}
  // A segment mark of an open band, before the record at 0-based position `record`.
  virtual void OnMark(int /*band*/, std::int32_t /*record*/, std::int32_t /*seconds*/,
                      std::int32_t /*flag*/) {}
  // A delivered record: the words as the band file holds them (channel index fastest) and the
  // values the host receives, `channels` x `scans` of each.
  virtual void OnRecord(int /*band*/, const std::int32_t* /*words*/, const float* /*values*/,
                        std::int32_t /*channels*/, std::int32_t /*scans*/) {}
  // Bytes read from band files so far in this run went up by `bytes`.
  virtual void OnBytesRead(std::uint64_t /*bytes*/) {}
  // The run is to end (the program was asked to): the band file being read fails its next read,
  // so that the band ends at once and what was read is given up.
  virtual bool StopRequested() const { return false; }
};

// A segment mark as the host received it.
struct SegmentMark {
  std::int32_t record = 0; // 0-based position of the record it precedes
  std::int32_t seconds = 0;
  std::int32_t flag = 0;
  std::int64_t scansBefore = 0; // scans the band delivered before it
};

// What the run saw of one band, beside the converter's own report.
struct BandSeen {
  std::string file;               // the band file's path as the converter opened it
  bool opened = false;            // false: missing (the host got a mark and two scans of zeros)
  std::int64_t scans = 0;         // scans of the delivered records
  std::vector<SegmentMark> marks; // as the host received them, each with the scans before it
  std::int32_t firstFlag = 0;     // the segment flag of the first record delivered, 0 or 1
};

struct RecordingRun {
  ConversionReport report;
  SeriesHeader header{}; // as filled for the host (also when band 1 never registered it)
  bool registered = false;
  std::array<BandSeen, 5> bands{};
};

// `onlyBand` of a run that reads no band file: the station row and the header only.
inline constexpr int kNoBand = -1;

// Runs the converter on the recording at `path` with the caller's converter state; one state per
// thread. The observer may be null. With `onlyBand` 1 to 5, the other bands' files are not read:
// the converter sees them as missing (for work on one band, which then costs one read of it);
// with kNoBand none is read.
RecordingRun RunRecording(std::string_view path, ConverterState& state, RecordingObserver* observer,
                          int onlyBand = 0);

} // namespace pyx::k7
