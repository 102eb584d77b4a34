// Defaults, the band table and the checks of a RecordingPlan.
#include "tools/k7synth/recording_plan.h"

#include <filesystem>
#include <set>

#include "tools/k7synth/band_records.h"

namespace pyx::k7synth {
namespace {

// Upper limit for the words per scan of a data block. CompactProblem applies it to channelCount as
// well, because a compact band gives no separate block width.
constexpr std::int32_t kMaxBlockChannels = 255;

// Checks one laid-out record and returns an empty string when it can be written. The range
// -128..255 accepts both the signed and the unsigned spelling of a byte: -56 and 200 give the same
// stored value.
std::string RecordProblem(const RecordEntry& e, std::int64_t position) {
  if (e.channelCount < -128 || e.channelCount > 255) {
    return "record " + std::to_string(position) + ": channelCount does not fit its byte";
  }
  // An unset block width passes as 0 here. It falls back to channelCount, or to 0 when that is
  // negative, and the check above has already bounded that.
  const std::int32_t block = e.blockChannels.value_or(0);
  if (block < 0 || block > kMaxBlockChannels) {
    return "record " + std::to_string(position) + ": block channels outside 0..255";
  }
  // A negative gap would move the content clock backwards.
  if (e.gapScans < 0) return "record " + std::to_string(position) + ": negative gap";
  return {};
}

std::string CompactProblem(const BandPlan& band) {
  // Regular records can carry their position in the 32-bit recordIndex field, hence the INT32_MAX
  // limit.
  if (band.recordCount < 0 || band.recordCount > INT32_MAX) return "record count out of range";
  if (band.channelCount < -128 || band.channelCount > kMaxBlockChannels) {
    return "channelCount does not fit its byte";
  }
  const std::int32_t nominal = band.nominalScanCount.value_or(band.scanCount);
  std::set<std::int64_t> seen;
  for (const BoundaryRecord& b : band.boundaries) {
    const std::string at = "boundary record at " + std::to_string(b.position);
    // Valid positions run from 0 to recordCount - 1, so a band of zero records accepts no boundary
    // at all.
    if (b.position < 0 || b.position >= band.recordCount) return at + ": outside the file";
    if (!seen.insert(b.position).second) return at + ": given twice";
    // Readers tell a boundary record by its scan count differing from the nominal one. With a
    // nominal count of 2400, a boundary of 1200 scans is accepted and one of 2400 would pass for a
    // regular record.
    if (b.scanCount == nominal) return at + ": its scan count equals the nominal count";
    if (b.gapScans < 0) return at + ": negative gap";
  }
  return {};
}

// The order matters: the compact numbers are checked before BandRecords is built from them, and
// patch positions before At() is called with them. An absent band passes whatever its other fields
// hold.
std::string BandProblem(const BandPlan& band) {
  if (!band.present) return {};
  if (band.records.empty()) {
    std::string p = CompactProblem(band);
    if (!p.empty()) return p;
  }
  const BandRecords records(band);
  for (const RecordPatch& patch : band.patches) {
    if (patch.position < 0 || patch.position >= records.count()) {
      return "patch at " + std::to_string(patch.position) + ": outside the file";
    }
  }
  // Runs only for listed records; in a compact band the list is empty and CompactProblem has
  // covered the shape.
  for (std::size_t i = 0; i < band.records.size(); ++i) {
    std::string p =
        RecordProblem(records.At(static_cast<std::int64_t>(i)), static_cast<std::int64_t>(i));
    if (!p.empty()) return p;
  }
  // Patched positions are checked in compact bands too, since a patch can bring in a channelCount
  // that the compact description never held.
  for (const RecordPatch& patch : band.patches) {
    std::string p = RecordProblem(records.At(patch.position), patch.position);
    if (!p.empty()) return p;
  }
  return {};
}

} // namespace

ChannelContent ChannelContent::Sine(double amplitude, double frequencyHz, double phaseDegrees) {
  ChannelContent c;
  c.kind = ContentKind::kSine;
  c.amplitude = amplitude;
  c.frequencyHz = frequencyHz;
  c.phaseDegrees = phaseDegrees;
  return c;
}

ChannelContent ChannelContent::Constant(std::uint32_t word) {
  ChannelContent c;
  c.kind = ContentKind::kConstant;
  c.word = word;
  return c;
}

ChannelContent ChannelContent::Ramp(std::int32_t start, std::int32_t step) {
  ChannelContent c;
  c.kind = ContentKind::kRamp;
  c.rampStart = start;
  c.rampStep = step;
  return c;
}

ChannelContent ChannelContent::Random(std::uint64_t salt) {
  ChannelContent c;
  c.kind = ContentKind::kRandom;
  c.salt = salt;
  return c;
}

ChannelContent ChannelContent::Noise(double amplitude, std::uint64_t salt) {
  ChannelContent c;
  c.kind = ContentKind::kNoise;
  c.amplitude = amplitude;
  c.salt = salt;
  return c;
}

// Digit 1 is the fastest band and digit 5 the slowest. A digit outside the table gives 0.0 instead
// of reading past it.
double BandRate(int digit) {
  static constexpr double kRates[kBandCount] = {192000.0, 24000.0, 2400.0, 150.0, 15.0};
  if (digit < 1 || digit > kBandCount) return 0.0;
  return kRates[digit - 1];
}

StationRow DefaultStationRow(int channels) {
  StationRow row;
  row[StationColumn::kLineName] = ColumnValue::Text("L12");
  row[StationColumn::kStation] = ColumnValue::Integer(101);
  row[StationColumn::kExAzimuth] = ColumnValue::Real(10.0);
  row[StationColumn::kExLength] = ColumnValue::Real(50.0);
  row[StationColumn::kExAC] = ColumnValue::Real(0.12);
  row[StationColumn::kExDC] = ColumnValue::Real(-0.05);
  row[StationColumn::kExRes] = ColumnValue::Real(1.5);
  row[StationColumn::kEyLength] = ColumnValue::Real(48.0);
  row[StationColumn::kEyAC] = ColumnValue::Real(0.1);
  row[StationColumn::kEyDC] = ColumnValue::Real(0.02);
  row[StationColumn::kEyRes] = ColumnValue::Real(1.7);
  row[StationColumn::kHxSensorSN] = ColumnValue::Integer(1234);
  row[StationColumn::kHySensorSN] = ColumnValue::Integer(1235);
  row[StationColumn::kHzSensorSN] = ColumnValue::Integer(1236);
  // Steps through the type columns by number, so the four kChannelNType enumerators must stay
  // consecutive and in order.
  for (int i = 0; i < kChannelTypeColumns; ++i) {
    const auto column =
        static_cast<StationColumn>(static_cast<int>(StationColumn::kChannel1Type) + i);
    // Two channels give types 1, 2, 0, 0; more than four channels still fill only the four
    // columns.
    row[column] = ColumnValue::Integer(i < channels ? i + 1 : 0);
  }
  row[StationColumn::kEGain] = ColumnValue::Integer(4);
  row[StationColumn::kHGain] = ColumnValue::Integer(1);
  row[StationColumn::kStartGPSTime] = ColumnValue::Text("2019-05-12 10:30:00");
  return row;
}

// The digit must be within 1..kBandCount, because band() indexes without a check. The lookup goes
// channel by channel: if the band lists two channels, channel 2 takes the plan's third entry, not
// its first.
ChannelContent ContentOf(const RecordingPlan& plan, int digit, int channel) {
  const auto c = static_cast<std::size_t>(channel);
  const BandPlan& band = plan.band(digit);
  if (c < band.content.size()) return band.content[c];
  if (c < plan.content.size()) return plan.content[c];
  // A sine of 20 + 10c scans per period, so every band shows some cycles in one record.
  const double rate = BandRate(digit);
  // For channel 1 of band 3 this gives amplitude 1500, 2400 / 30 = 80 Hz and a phase of 30
  // degrees.
  return ChannelContent::Sine(1000.0 + 500.0 * channel, rate / (20.0 + 10.0 * channel),
                              30.0 * channel);
}

// Stops at the first problem found, so with faults in bands 5 and 2 only band 5 is reported.
std::string PlanProblem(const RecordingPlan& plan) {
  if (plan.baseName.empty()) return "the recording has no name";
  // The name is joined to the folder to form each path, so a separator in it would put the files
  // in another directory. Both kinds are refused on every platform.
  if (plan.baseName.find_first_of("/\\") != std::string::npos) {
    return "the recording name holds a path separator";
  }
  for (int digit = kBandCount; digit >= 1; --digit) {
    const std::string p = BandProblem(plan.band(digit));
    if (!p.empty()) return "band file " + std::to_string(digit) + ": " + p;
  }
  return {};
}

std::string DatabasePath(const RecordingPlan& plan) {
  // The extension is appended to the name before the join, so a name with a dot stays whole:
  // "S.01" becomes "S.01.mtb".
  return (std::filesystem::path(plan.folder) / (plan.baseName + ".mtb")).string();
}

std::string BandFilePath(const RecordingPlan& plan, int digit) {
  return (std::filesystem::path(plan.folder) / (plan.baseName + ".RTS" + std::to_string(digit)))
      .string();
}

} // namespace pyx::k7synth
