// Ready-made plans (see presets.h).
#include "tools/k7synth/presets.h"

#include <algorithm>
#include <cmath>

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

RecordingPlan DemoPlan(const std::string& folder, const std::string& baseName) {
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

  // Records per band file 5 .. 1 and scans per record: a few MB in all.
  struct DemoBand {
    int digit;
    std::int64_t records;
    std::int32_t scans;
  };
  static constexpr DemoBand kBands[] = {
      {5, 120, 15}, {4, 60, 150}, {3, 20, 2400}, {2, 16, 2400}, {1, 16, 4800}};
  static constexpr double kAmplitude[4] = {2000.0, 1500.0, 800.0, 600.0};
  static constexpr double kPeriodScans[4] = {30.0, 40.0, 50.0, 60.0};
  static constexpr double kPhase[4] = {0.0, 90.0, 45.0, 135.0};
  for (const DemoBand& d : kBands) {
    BandPlan& band = plan.band(d.digit);
    band.recordCount = d.records;
    band.scanCount = d.scans;
    // Half way through, after a gap of one record's length, a boundary record of half the
    // scans opens the second segment.
    band.boundaries.push_back({d.records / 2, d.scans / 2, 1, d.scans});
    for (int c = 0; c < 4; ++c) {
      band.content.push_back(
          ChannelContent::Sine(kAmplitude[c], BandRate(d.digit) / kPeriodScans[c], kPhase[c]));
    }
  }
  return plan;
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
