/*
 * Runs the converter over one recording and gathers what the run left behind into an Inspection.
 * The account of the station read is taken first, then the header is decoded, and its start time
 * places each band's segments. Skip texts and completeness are worked out from the stored report
 * on demand.
 */
#include "tools/k7/run/recording_inspection.h"

#include <array>

#include "station/series_header.h"
#include "text/fixed_text.h"
#include "tools/k7/run/band_table.h"

namespace pyx::k7 {

// A kind other than 2 counts as electric and an axis outside 1 to 3 shows as "?": kind 1 with axis
// 0 gives "E?".
std::string HeaderChannel::Name() const {
  std::string name = kind == 2 ? "H" : "E";
  name += axis == 1 ? "x" : axis == 2 ? "y" : axis == 3 ? "z" : "?";
  return name;
}

HeaderFields ReadHeaderFields(const SeriesHeader& header, const std::int32_t* channelTypes,
                              const StoredRow& row) {
  namespace sh = series_header;
  const std::uint8_t* b = header.data();
  HeaderFields f;
  f.station = GetInt32(b, sh::kStationNumber);
  f.start = StartOfRecording(row, GetInt32(b, sh::kStartTime));
  f.line = std::string(GetLineName(b));
  const int n = GetInt16(b, sh::kNumChannels);
  // The slot bound keeps a larger count in the header from reading past the slots; a count of 0 or
  // less gives no channels.
  for (int k = 0; k < n && k < sh::kSlotCount; ++k) {
    const std::uint8_t* slot = b + sh::SlotOffset(k);
    HeaderChannel c;
    c.number = k + 1;
    c.type = k < kChannelTypeFields ? channelTypes[k] : 0;
    c.kind = GetInt16(slot, sh::kSensorKind);
    c.axis = GetInt16(slot, sh::kAxis);
    c.azimuth = GetFloat32(slot, sh::kAzimuth);
    c.gainRatio = static_cast<std::uint32_t>(GetInt32(slot, sh::kGainRatio));
    c.length = GetFloat32(slot, sh::kLength);
    c.sensorText = std::string(GetText(slot, sh::kSensorText, sh::kSensorTextWidth));
    c.res = GetFloat32(slot, sh::kRes);
    c.acHundredths = GetInt16(slot, sh::kAc);
    c.dcHundredths = GetInt16(slot, sh::kDc);
    f.channels.push_back(c);
  }
  return f;
}

// An empty result is what SkipLine and Complete take as "converted", so each new reason must
// return text.
std::string Inspection::SkipReason() const {
  const ConversionReport& r = run.report;
  if (r.station == StationReadResult::kChangedWhileRead) {
    return std::string(ToString(r.station)) + " (" + databaseChange + " changed, at each of " +
           std::to_string(databaseReads) + " reads)";
  }
  if (r.station == StationReadResult::kLockedByWriter) {
    return std::string(ToString(r.station)) + " (at each of " + std::to_string(databaseReads) +
           " reads)";
  }
  if (r.station != StationReadResult::kRead) return ToString(r.station);
  if (r.channels < 1)
    return "no recorded channel: channel1Type to channel4Type hold no code of 1 or more";
  return "";
}

// SQLite's own message from the converter's read of the station row, which is what the host's
// import met.
std::string Inspection::DatabaseMessage() const {
  return databaseMessage;
}

std::string Inspection::SkipLine() const {
  const std::string skip = SkipReason();
  if (skip.empty()) return "";
  std::string line = path + ": skipped: " + skip;
  // The message is added only when the station read failed; a skip for want of channels goes
  // without it.
  if (run.report.station != StationReadResult::kRead && !DatabaseMessage().empty()) {
    line += " (SQLite: " + DatabaseMessage() + ")";
  }
  return line;
}

bool Inspection::Complete() const {
  if (!SkipReason().empty() || run.report.interrupted) return false;
  for (const BandInspection& b : bands) {
    if (b.report.end != BandEnd::kEndOfFile) return false;
  }
  return true;
}

// Reads the band's marks, seen and report, so these must be filled first. A band that was not
// opened ends with both lists empty.
void PlaceSegments(BandInspection& band, const RecordingStart& start) {
  band.segments = {};
  band.joins = {};
  if (!band.seen.opened) return;
  band.segments =
      BandSegments(band.marks, start, band.report.delivered, band.seen.scans, band.seen.firstFlag);
  band.joins = SegmentJoins(band.segments, static_cast<std::int64_t>(Band(band.band).rate));
}

Inspection InspectRecording(const std::string& path, ConverterState& state,
                            RecordingObserver* progress, int onlyBand,
                            const StationReading* given) {
  Inspection i;
  i.path = path;
  {
    // Must outlive FillFromRun, which reads state.given. Its end restores the caller's pointers,
    // so the state keeps none to this inspection's row.
    const StationReadFor read(state, given, &i.row);
    i.run = RunRecording(path, state, progress, onlyBand);
    FillFromRun(i, state);
  }
  // With a given read the converter's row is not kept in i.row, so it is copied here.
  if (given != nullptr) i.row = given->row;
  return i;
}

void TakeStationAccount(Inspection& i, const StationReading& reading) {
  i.databaseMessage = reading.message;
  i.databaseReads = reading.attempts;
  i.databaseChange = reading.changed;
}

void FillFromRun(Inspection& i, const ConverterState& state) {
  if (state.given != nullptr) {
    TakeStationAccount(i, *state.given);
  } else {
    i.databaseMessage = state.database.message;
    i.databaseReads = state.database.attempts;
    i.databaseChange = state.database.changed;
  }
  if (i.run.report.headerBuilt) {
    // When a read was given, i.row may still be unfilled at this point, so the row comes from the
    // read itself.
    i.header = ReadHeaderFields(i.run.header, state.station.channelType,
                                state.given != nullptr ? state.given->row : i.row);
  }
  for (int b = 0; b < 5; ++b) {
    i.bands[b].band = b + 1;
    i.bands[b].seen = i.run.bands[b];
    i.bands[b].report = i.run.report.bands.bands[b];
    i.bands[b].marks = i.run.bands[b].marks;
    // Without a header there is no start time, and the segments stay empty.
    if (i.header) PlaceSegments(i.bands[b], i.header->start);
  }
}

} // namespace pyx::k7
