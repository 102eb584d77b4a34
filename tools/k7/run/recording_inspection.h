// Everything k7 inspect says about one recording: the station row as stored, the header fields
// the host receives, and per band the file, what was delivered and how the band ended.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "station/series_header.h"
#include "station/station_reader.h"
#include "station/stored_row.h"
#include "tools/k7/run/band_segments.h"
#include "tools/k7/run/recording_run.h"
#include "tools/k7/run/recording_start.h"

namespace pyx::k7 {

// One channel slot of the series header as the host reads it.
struct HeaderChannel {
  int number = 0;        // 1 to 4
  std::int32_t type = 0; // the row's channel type code
  std::int32_t kind = 0; // sensorKind: 1 electric, 2 magnetic
  std::int32_t axis = 0; // 1 x, 2 y, 3 z
  float azimuth = 0.0f;
  std::uint32_t gainRatio = 0;
  float length = 0.0f;    // electric: dipole length
  std::string sensorText; // "EE", or the magnetic sensor's serial number; trailing blanks cut
  float res = 0.0f;
  std::int32_t acHundredths = 0;
  std::int32_t dcHundredths = 0;

  std::string Name() const; // "Ex", "Hz", ...
  std::int32_t GainNumerator() const { return pyx::GainNumerator(gainRatio); }
  std::int32_t GainDenominator() const { return pyx::GainDenominator(gainRatio); }
};

struct HeaderFields {
  std::int32_t station = 0;
  std::string line;     // the line name as the host's line text holds it after "Line:"
  RecordingStart start; // the header's second and the recording's, from the stored row
  std::vector<HeaderChannel> channels;
};
// `row`: the stored row of the read the header was built from, which dates the recording.
HeaderFields ReadHeaderFields(const SeriesHeader& header, const std::int32_t* channelTypes,
                              const StoredRow& row);

struct BandInspection {
  int band = 0;
  BandSeen seen;
  BandReport report;
  std::vector<SegmentMark> marks;    // as the host received them
  std::vector<BandSegment> segments; // the delivered samples in time
  std::vector<SegmentJoin> joins;    // every gap and overlap between consecutive segments
};

// Fills the band's segments and joins from its marks, report and scans (T: the recording's start).
void PlaceSegments(BandInspection& band, const RecordingStart& start);

struct Inspection {
  std::string path;
  StoredRow row;               // as the converter's read of the station row found it
  std::string databaseMessage; // SQLite's message from the converter's station read, if it failed
  int databaseReads = 0;       // the reads the converter made of the database (several where a
                               // writer came between)
  std::string databaseChange;  // what was found changed, where the database changed while read
  RecordingRun run;
  std::optional<HeaderFields> header; // when the header was built
  std::array<BandInspection, 5> bands{};

  // Why the host receives nothing for this recording; empty when it was converted.
  std::string SkipReason() const;
  // The line k7 says of a skipped recording, "S01.mtb: skipped: REASON" with SQLite's message
  // where the database could not be read ("... (SQLite: file is not a database)"); empty when it
  // was converted.
  std::string SkipLine() const;
  // SQLite's own message for a recording whose database could not be read.
  std::string DatabaseMessage() const;
  // Every byte of every band file was imported and all five band files exist.
  bool Complete() const;
};

// `onlyBand` as RunRecording takes it: 0 reads every band file, kNoBand none (the station row and
// the header only). With `given`, the converter takes that read of the station row (the row shown
// too) in place of its own.
Inspection InspectRecording(const std::string& path, ConverterState& state,
                            RecordingObserver* progress = nullptr, int onlyBand = 0,
                            const StationReading* given = nullptr);

// What an inspection takes from its converter run, once `i.run` holds it: the station read's
// account (SQLite's message, the reads made, what changed; from the read the converter was given,
// else its own in `state`), the header's fields, and every band's report and marks (as the run
// kept them) with its segments placed in time. For callers that run the converter with an
// observer of their own.
void FillFromRun(Inspection& i, const ConverterState& state);
// The same account, of the read `reading`.
void TakeStationAccount(Inspection& i, const StationReading& reading);

// For the life of one run of the converter over a recording: `state` takes the read `given`
// (where set), and otherwise keeps the row as stored in `row` (where set).
class StationReadFor {
public:
  StationReadFor(ConverterState& state, const StationReading* given, StoredRow* row)
      : state_(state), given_(state.given), row_(state.database.keepRow) {
    state.given = given;
    state.database.keepRow = given == nullptr ? row : nullptr;
  }
  ~StationReadFor() {
    state_.given = given_;
    state_.database.keepRow = row_;
  }
  StationReadFor(const StationReadFor&) = delete;
  StationReadFor& operator=(const StationReadFor&) = delete;

private:
  ConverterState& state_;
  const StationReading* given_;
  StoredRow* row_;
};

} // namespace pyx::k7
