// Ready-made plans (see presets.h).
#include "tools/k7synth/presets.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "tools/k7synth/band_records.h"

namespace pyx::k7synth {

std::int32_t DefaultScans(int digit) {
  static constexpr std::int32_t kScans[kBandCount] = {4800, 2400, 2400, 150, 15};
  if (digit < 1 || digit > kBandCount) return 0;
  return kScans[digit - 1];
}

RecordingPlan PlainPlan(const std::string& folder, const std::string& baseName, int channels,
                        std::int64_t records) {
  RecordingPlan plan;
  plan.folder = folder;
  plan.baseName = baseName;
  plan.station = DefaultStationRow(channels);
  for (int digit = 1; digit <= kBandCount; ++digit) {
    BandPlan& band = plan.band(digit);
    band.recordCount = records;
    band.channelCount = channels;
    band.scanCount = DefaultScans(digit);
  }
  return plan;
}

namespace {

// The demo's station row and its four channels, with no records yet.
RecordingPlan DemoStation(const std::string& folder, const std::string& baseName) {
  RecordingPlan plan = PlainPlan(folder, baseName, 4, 0);
  StationRow& s = plan.station;
  s[StationColumn::kLineName] = ColumnValue::Text("L12-North");
  s[StationColumn::kStation] = ColumnValue::Integer(1203);
  s[StationColumn::kExAzimuth] = ColumnValue::Real(12.5);
  s[StationColumn::kExLength] = ColumnValue::Real(100.0);
  s[StationColumn::kExAC] = ColumnValue::Real(0.84);
  s[StationColumn::kExDC] = ColumnValue::Real(-12.31);
  s[StationColumn::kExRes] = ColumnValue::Real(2.35);
  s[StationColumn::kEyLength] = ColumnValue::Real(98.5);
  s[StationColumn::kEyAC] = ColumnValue::Real(0.77);
  s[StationColumn::kEyDC] = ColumnValue::Real(8.06);
  s[StationColumn::kEyRes] = ColumnValue::Real(2.71);
  s[StationColumn::kHxSensorSN] = ColumnValue::Integer(2310);
  s[StationColumn::kHySensorSN] = ColumnValue::Integer(2311);
  s[StationColumn::kHzSensorSN] = ColumnValue::Integer(2312);
  s[StationColumn::kEGain] = ColumnValue::Integer(10);
  s[StationColumn::kHGain] = ColumnValue::Integer(4);
  s[StationColumn::kStartGPSTime] = ColumnValue::Text("2019-05-12 10:30:00");
  return plan;
}

// One band of a ready-made plan: records of `scans` scans, and where `boundaryAt` is above 0 a
// boundary record of `boundaryScans` scans after a gap of `gapScans` in the content.
struct PresetBand {
  int digit;
  std::int64_t records;
  std::int32_t scans;
  std::int64_t boundaryAt;
  std::int32_t boundaryScans;
  std::int64_t gapScans;
};

void AddBands(RecordingPlan& plan, const PresetBand* bands, std::size_t count) {
  static constexpr double kAmplitude[4] = {2000.0, 1500.0, 800.0, 600.0};
  static constexpr double kPeriodScans[4] = {30.0, 40.0, 50.0, 60.0};
  static constexpr double kPhase[4] = {0.0, 90.0, 45.0, 135.0};
  for (std::size_t i = 0; i < count; ++i) {
    const PresetBand& d = bands[i];
    BandPlan& band = plan.band(d.digit);
    band.recordCount = d.records;
    band.scanCount = d.scans;
    if (d.boundaryAt > 0) band.boundaries.push_back({d.boundaryAt, d.boundaryScans, 1, d.gapScans});
    for (int c = 0; c < 4; ++c) {
      band.content.push_back(
          ChannelContent::Sine(kAmplitude[c], BandRate(d.digit) / kPeriodScans[c], kPhase[c]));
    }
  }
}

} // namespace

RecordingPlan DemoPlan(const std::string& folder, const std::string& baseName) {
  RecordingPlan plan = DemoStation(folder, baseName);
  // Band files 5 .. 1: two minutes of the low bands; the high bands in two bursts each, of
  // whole seconds, the second burst beginning half way through its first second: after half a
  // second of pause in the content, a boundary record of half a second.
  static constexpr PresetBand kBands[] = {{5, 120, 15, 0, 0, 0},
                                          {4, 120, 150, 0, 0, 0},
                                          {3, 20, 2400, 10, 1200, 1200},
                                          {2, 4, 24000, 2, 12000, 12000},
                                          {1, 2, 192000, 1, 96000, 96000}};
  AddBands(plan, kBands, std::size(kBands));
  return plan;
}

RecordingPlan OddRecordsPlan(const std::string& folder, const std::string& baseName) {
  RecordingPlan plan = DemoStation(folder, baseName);
  // Band files 5 .. 1: records of 1, 2, 1, 0.1 and 0.025 s; half way through, after a gap of one
  // record's length in the content, a boundary record of half the scans.
  static constexpr PresetBand kBands[] = {{5, 120, 15, 60, 7, 15},
                                          {4, 60, 300, 30, 150, 300},
                                          {3, 20, 2400, 10, 1200, 2400},
                                          {2, 16, 2400, 8, 1200, 2400},
                                          {1, 16, 4800, 8, 2400, 4800}};
  AddBands(plan, kBands, std::size(kBands));
  return plan;
}

bool PresetPlan(const std::string& name, const std::string& folder, const std::string& baseName,
                RecordingPlan& plan) {
  if (name == "demo") {
    plan = DemoPlan(folder, baseName);
    return true;
  }
  if (name == "odd-records") {
    plan = OddRecordsPlan(folder, baseName);
    return true;
  }
  return false;
}

void SizeBands(RecordingPlan& plan, double megabytes) {
  int present = 0;
  for (const BandPlan& band : plan.bands)
    present += band.present && band.records.empty() ? 1 : 0;
  if (present == 0) return;
  const double share = megabytes * 1024.0 * 1024.0 / present;
  for (BandPlan& band : plan.bands) {
    if (!band.present || !band.records.empty()) continue;
    RecordEntry regular;
    regular.scanCount = band.scanCount;
    regular.blockChannels = std::max(band.channelCount, 0);
    const double bytes = static_cast<double>(BandRecords::RecordBytes(regular));
    band.recordCount = std::max<std::int64_t>(1, std::llround(share / bytes));
  }
}

} // namespace pyx::k7synth
