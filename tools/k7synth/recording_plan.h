// RecordingPlan: everything a synthetic recording is made of. The station row of its database
// (every column may hold NULL or a text in place of its number), and per band file the records
// it holds, either listed one by one or described compactly (count, shape, boundary records,
// header fields changed at given positions), the content of each channel and the damage done to
// the file after it was written.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bands/band_table.h"

namespace pyx::k7synth {

// ---- the station row ------------------------------------------------------------------------

// Columns of table stationInfo, in the order of the station query.
enum class StationColumn : int {
  kLineName,
  kStation,
  kExAzimuth,
  kExLength,
  kExAC,
  kExDC,
  kExRes,
  kEyLength,
  kEyAC,
  kEyDC,
  kEyRes,
  kHxSensorSN,
  kHySensorSN,
  kHzSensorSN,
  kChannel1Type,
  kChannel2Type,
  kChannel3Type,
  kChannel4Type,
  kEGain,
  kHGain,
  kStartGPSTime,
};
inline constexpr int kStationColumnCount = 21;
inline constexpr int kChannelTypeColumns = 4;

// Column names, exactly as the station query names them.
inline constexpr std::array<const char*, kStationColumnCount> kStationColumnNames = {
    "lineName",   "station",    "exAzimuth",    "exLength",     "exAC",         "exDC",
    "exRes",      "eyLength",   "eyAC",         "eyDC",         "eyRes",        "hxSensorSN",
    "hySensorSN", "hzSensorSN", "channel1Type", "channel2Type", "channel3Type", "channel4Type",
    "eGain",      "hGain",      "startGPSTime"};

// One stored value; its kind decides how it is bound into the row.
struct ColumnValue {
  enum class Kind { kNull, kInteger, kReal, kText };
  Kind kind = Kind::kNull;
  std::int64_t integer = 0;
  double real = 0.0;
  std::string text;

  static ColumnValue Null() { return {}; }
  static ColumnValue Integer(std::int64_t v) { return {Kind::kInteger, v, 0.0, {}}; }
  static ColumnValue Real(double v) { return {Kind::kReal, 0, v, {}}; }
  static ColumnValue Text(std::string v) { return {Kind::kText, 0, 0.0, std::move(v)}; }
};

struct StationRow {
  std::array<ColumnValue, kStationColumnCount> columns;

  ColumnValue& operator[](StationColumn c) { return columns[static_cast<int>(c)]; }
  const ColumnValue& operator[](StationColumn c) const { return columns[static_cast<int>(c)]; }
};

// What the .mtb file is.
enum class DatabaseForm {
  kOneRow,       // table stationInfo with the station row
  kEmptyTable,   // table stationInfo without any row
  kAbsent,       // no .mtb file at all (an existing one is removed)
  kNotADatabase, // a short text file in place of the database
};

// ---- channel content ------------------------------------------------------------------------

enum class ContentKind { kSine, kConstant, kRamp, kRandom, kNoise };

// The sample words of one channel, a function of the channel's sample clock t (scans since the
// start of the band file, gaps included).
struct ChannelContent {
  ContentKind kind = ContentKind::kSine;
  double amplitude = 1000.0;  // sine, noise: peak value in the host's units (full scale 10000)
  double frequencyHz = 1.0;   // sine: at the band's rate
  double phaseDegrees = 0.0;  // sine
  std::uint32_t word = 0;     // constant: the whole 32-bit word, top byte included
  std::int32_t rampStart = 0; // ramp: v = rampStart + rampStep * t, low 24 bits
  std::int32_t rampStep = 1;  // ramp
  std::uint64_t salt = 1;     // random, noise: start value of the generator (random: the top
                              // byte is always set; noise: channels of one salt share it)
  std::uint8_t topByte = 0;   // sine and ramp: the top byte of every word

  static ChannelContent Sine(double amplitude, double frequencyHz, double phaseDegrees = 0.0);
  static ChannelContent Constant(std::uint32_t word);
  static ChannelContent Ramp(std::int32_t start, std::int32_t step);
  static ChannelContent Random(std::uint64_t salt);
  // White noise, uniform within +-amplitude (host units), a function of the salt, the band and
  // the sample clock alone: two channels of one salt hold copies of one noise, in proportion to
  // their amplitudes.
  static ChannelContent Noise(double amplitude, std::uint64_t salt);
};

// ---- band files -----------------------------------------------------------------------------

// A boundary record of the compact description: it takes the place of the regular record at
// `position`. `gapScans` advances the content clock before the record: the gap it marks.
struct BoundaryRecord {
  std::int64_t position = 0;
  std::int32_t scanCount = 0;
  std::int32_t segmentFlag = 1;
  std::int64_t gapScans = 0;
};

// How the compact description numbers its records.
enum class RecordIndexRule {
  kPosition,         // regular records carry their position, boundary records -1 (the valid rule)
  kRegularOrdinal,   // regular records carry the count of regular records before them
  kBoundaryPosition, // boundary records carry their position instead of -1
};

// One record as written: its header fields and the shape of its data block.
struct RecordEntry {
  std::int32_t channelCount = 4; // written as one byte: 200 reads back as -56
  std::int32_t scanCount = 0;
  std::int32_t nominalScanCount = 0;
  std::int32_t recordIndex = 0;
  std::int32_t segmentFlag = 0;
  // Words per scan in the data block; unset: channelCount (0 when negative).
  std::optional<std::int32_t> blockChannels;
  // Content clock advance before the record.
  std::int64_t gapScans = 0;
};

// Header fields replaced at one position after the records are laid out. The data block keeps
// its channel count, and follows a replaced scan count.
struct RecordPatch {
  std::int64_t position = 0;
  std::optional<std::int32_t> channelCount;
  std::optional<std::int32_t> scanCount;
  std::optional<std::int32_t> nominalScanCount;
  std::optional<std::int32_t> recordIndex;
  std::optional<std::int32_t> segmentFlag;
};

// Damage done to the finished file: first cut to `truncateTo` bytes, then `cutBytes` off its end.
// truncateTo 0 leaves a file of zero bytes.
struct FileDamage {
  std::optional<std::uint64_t> truncateTo;
  std::uint64_t cutBytes = 0;
};

struct BandPlan {
  bool present = true; // false: no file (an existing one is removed)

  // Compact description of the records.
  std::int64_t recordCount = 0;
  std::int32_t channelCount = 4;
  std::int32_t scanCount = 100;
  std::optional<std::int32_t> nominalScanCount; // unset: scanCount
  RecordIndexRule indexRule = RecordIndexRule::kPosition;
  std::vector<BoundaryRecord> boundaries;

  // When not empty: the records of the file, in place of the compact description.
  std::vector<RecordEntry> records;

  std::vector<RecordPatch> patches;
  FileDamage damage;

  // Per channel; channels beyond it take the plan's content, then a default sine.
  std::vector<ChannelContent> content;
};

struct RecordingPlan {
  std::string folder = ".";
  std::string baseName = "S01";
  DatabaseForm database = DatabaseForm::kOneRow;
  StationRow station;
  // Indexed by band digit - 1: bands[4] is the file <base>.RTS5.
  std::array<BandPlan, kBandCount> bands;
  // Per channel, for every band that has no content of its own.
  std::vector<ChannelContent> content;
  // Fill the header bytes that no reader interprets with a pattern instead of zeros, so that a
  // reader looking at the wrong bytes sees a difference.
  bool markUninterpretedBytes = true;

  BandPlan& band(int digit) { return bands[static_cast<std::size_t>(digit - 1)]; }
  const BandPlan& band(int digit) const { return bands[static_cast<std::size_t>(digit - 1)]; }
};

// ---- the band table -------------------------------------------------------------------------

// The band count and the band number of a file digit are the product's naming rule
// (bands/band_table.h); the rates are the generator's own.

// Sampling rate of the band file with this digit.
double BandRate(int digit);

// ---- helpers --------------------------------------------------------------------------------

// A plausible station row for a recording of `channels` channels (types 1 .. channels).
StationRow DefaultStationRow(int channels);

// The content of channel `channel` (from 0) of band `digit`.
ChannelContent ContentOf(const RecordingPlan& plan, int digit, int channel);

// Empty when the plan can be written; otherwise what is wrong with it.
std::string PlanProblem(const RecordingPlan& plan);

// Paths of the files of a recording.
std::string DatabasePath(const RecordingPlan& plan);
std::string BandFilePath(const RecordingPlan& plan, int digit);

} // namespace pyx::k7synth
