#include "tools/k7/spectra/band_figures.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "bands/band_table.h"
#include "tools/k7/spectra/calibration_amplitude.h"

namespace pyx::k7 {

const char* UdunitsOf(const char* scaleUnit) {
  if (std::strcmp(scaleUnit, kElectricField) == 0) return "mV/km";
  if (std::strcmp(scaleUnit, kMagneticField) == 0) return "nT";
  return "mV";
}

std::string DensityUnitOf(const char* scaleUnit) {
  if (std::strcmp(scaleUnit, kElectricField) == 0) return "(mV/km)2/Hz";
  return std::string(UdunitsOf(scaleUnit)) + "2/Hz";
}

namespace {

// The calibration a channel's density is divided by per frequency, in physical units: a magnetic
// sensor's whose table varies with frequency; nullptr for every other channel.
const CoilCalibration* PerFrequencyCalibration(const HeaderChannel& c, const FigureRequest& r,
                                               const ChannelScale& scale) {
  if (r.units != ValueUnits::kPhysical || r.coils == nullptr || c.kind != 2) return nullptr;
  if (std::strcmp(scale.unit, kSensorMillivolts) != 0) return nullptr;
  const CoilCalibration* coil = r.coils->Find(c.sensorText);
  return coil != nullptr && !coil->Flat() ? coil : nullptr;
}

// Feeds each delivered record of the band, in the request's units, to the Welch average and the
// health, and ends a segment where a mark opens the next one (as BandSegments places them).
class FigureFeed final : public RecordingObserver {
public:
  FigureFeed(int band, ValueUnits units, std::vector<ChannelScale> scales, WelchAverage* welch,
             BandHealth& health, RecordingObserver* watcher)
      : band_(band), units_(units), scales_(std::move(scales)), welch_(welch), health_(health),
        watcher_(watcher) {}

  void OnBytesRead(std::uint64_t bytes) override {
    if (watcher_ != nullptr) watcher_->OnBytesRead(bytes);
  }
  bool StopRequested() const override { return watcher_ != nullptr && watcher_->StopRequested(); }

  void OnMark(int band, std::int32_t record, std::int32_t /*seconds*/,
              std::int32_t /*flag*/) override {
    if (band != band_ || record == segmentFirstRecord_) return;
    EndSegment();
    segmentFirstRecord_ = record;
  }

  void OnRecord(int band, const std::int32_t* words, const float* values, std::int32_t channels,
                std::int32_t scans) override {
    if (band != band_) return;
    ++records_;
    segmentScans_ += scans;
    const std::size_t n = static_cast<std::size_t>(channels) * static_cast<std::size_t>(scans);
    scaled_.resize(n);
    const std::size_t count = scales_.size();
    for (std::size_t i = 0; i < n; ++i) {
      scaled_[i] = units_ == ValueUnits::kHost ? static_cast<double>(values[i])
                                               : ScaledValue(values[i], scales_[i % count].divisor);
    }
    if (welch_ != nullptr) welch_->Append(scaled_.data(), scans);
    health_.Append(words, scaled_.data(), scans);
  }

  // The band's last segment ends with the read.
  void Finish() {
    if (records_ > 0) EndSegment();
  }

  const std::vector<SegmentUse>& segments() const { return segments_; }

private:
  void EndSegment() {
    const std::int64_t welchSegments = welch_ != nullptr ? welch_->EndSegment() : 0;
    segments_.push_back({static_cast<int>(segments_.size()) + 1, segmentScans_, welchSegments});
    health_.EndSegment();
    segmentScans_ = 0;
  }

  int band_;
  ValueUnits units_;
  std::vector<ChannelScale> scales_;
  WelchAverage* welch_;
  BandHealth& health_;
  RecordingObserver* watcher_;
  std::vector<double> scaled_;
  std::int64_t records_ = 0;
  std::int32_t segmentFirstRecord_ = 0;
  std::int64_t segmentScans_ = 0;
  std::vector<SegmentUse> segments_;
};

// The samples of the band's longest segment, from a read that keeps no sample.
std::int64_t LongestSegment(const std::string& path, int band, const StationReading* given) {
  auto state = std::make_unique<ConverterState>();
  const Inspection in = InspectRecording(path, *state, nullptr, band, given);
  std::int64_t longest = 0;
  for (const BandSegment& s : in.bands[band - 1].segments)
    longest = std::max(longest, s.scans);
  return longest;
}

} // namespace

BandFigures ReadBandFigures(const std::string& path, const HeaderFields& header,
                            const FigureRequest& request, FftPlans& plans,
                            const StationReading* given) {
  BandFigures out;
  const int band = request.band;
  const double rate = kBandRates[band - 1];
  out.lengthByRule = request.nperseg == 0;
  const std::int64_t nperseg =
      out.lengthByRule ? WelchSegmentLength(LongestSegment(path, band, given)) : request.nperseg;
  const auto channels = static_cast<int>(header.channels.size());
  std::vector<ChannelScale> scales;
  for (const HeaderChannel& c : header.channels) {
    scales.push_back(ScaleOf(c, request.units, request.coils));
    out.valueUnits.emplace_back(UdunitsOf(scales.back().unit));
  }
  std::unique_ptr<WelchAverage> welch;
  if (nperseg > 0) {
    out.welch = WelchFor(nperseg, rate);
    welch = std::make_unique<WelchAverage>(plans, out.welch, channels, request.pairs);
  }
  BandHealth health(channels, rate);
  FigureFeed feed(band, request.units, scales, welch.get(), health, request.watcher);

  Inspection& in = out.inspection;
  in.path = path;
  auto state = std::make_unique<ConverterState>();
  {
    const StationReadFor read(*state, given, &in.row);
    in.run = RunRecording(path, *state, &feed, band);
  }
  FillFromRun(in, *state);
  feed.Finish();
  out.segments = feed.segments();

  // Each segment's start after the first's, for the drift.
  std::vector<double> starts;
  const std::vector<BandSegment>& placed = in.bands[band - 1].segments;
  for (const BandSegment& s : placed)
    starts.push_back(static_cast<double>(s.start - placed.front().start));
  out.health = health.Figures(starts);

  if (welch) {
    out.welchSegments = welch->welchSegments();
    out.equivalentNoiseBins = EquivalentNoiseBins(welch->window());
    out.frequencies = BinFrequencies(out.welch);
    for (int c = 0; c < channels; ++c) {
      const HeaderChannel& hc = header.channels[static_cast<std::size_t>(c)];
      const ChannelScale& scale = scales[static_cast<std::size_t>(c)];
      ChannelDensity d{welch->Density(c), DensityUnitOf(scale.unit), false};
      if (const CoilCalibration* coil = PerFrequencyCalibration(hc, request, scale)) {
        d.calibratedPerFrequency = true;
        d.unit = DensityUnitOf(kMagneticField);
        for (std::size_t k = 0; k < d.density.size(); ++k) {
          const double a = CalibrationAmplitude(*coil, out.frequencies[k]);
          d.density[k] /= a * a;
        }
      }
      out.mains.push_back(MainsLevels(d.density, out.welch));
      out.densities.push_back(std::move(d));
    }
    for (std::size_t p = 0; p < request.pairs.size(); ++p)
      out.coherences.push_back(welch->Coherence(p));
  }
  return out;
}

} // namespace pyx::k7
