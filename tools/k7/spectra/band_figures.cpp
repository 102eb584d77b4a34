#include "tools/k7/spectra/band_figures.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <new>

#include "bands/band_table.h"
#include "platform/worker_threads.h"
#include "tools/k7/run/recording_start.h"
#include "tools/k7/run/sample_times.h"
#include "tools/k7/spectra/band_stretch.h"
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

// The measures of one stretch, and where it lies.
struct StretchMeasure {
  std::size_t sequence = 0;
  std::size_t segment = 0;
  double offset = 0.0; // s after its segment's start
  WelchSums sums;      // empty where it holds no Welch segment
  std::vector<StretchChannelHealth> health;
};

// The band's measures added in the band's order, whatever order the stretches are measured in:
// a measure that comes early waits for those before it.
class OrderedMeasures {
public:
  OrderedMeasures(WelchSums sums, int channels) : sums_(std::move(sums)), health_(channels) {}

  void Add(StretchMeasure measure) {
    const WorkerMutex::Hold hold(mutex_);
    const std::size_t sequence = measure.sequence;
    waiting_.emplace(sequence, std::move(measure));
    for (auto it = waiting_.find(next_); it != waiting_.end(); it = waiting_.find(next_)) {
      const StretchMeasure& m = it->second;
      if (m.sums.count > 0) sums_.Add(m.sums);
      health_.Add(m.segment, m.offset, m.health);
      waiting_.erase(it);
      ++next_;
    }
  }

  // Once every stretch is measured.
  const WelchSums& sums() const { return sums_; }
  const BandHealth& health() const { return health_; }

private:
  WorkerMutex mutex_;
  std::size_t next_ = 0;
  std::map<std::size_t, StretchMeasure> waiting_;
  WelchSums sums_;
  BandHealth health_;
};

// What measures a band's stretches: the channels' divisors, the Welch set-up (none without a
// spectrum) and the band's rate.
struct StretchMeasurer {
  std::vector<double> divisors;
  const WelchSetup* welch = nullptr;
  double rate = 0.0;

  StretchMeasure Measure(const BandStretch& s) const {
    const std::size_t channels = divisors.size();
    StretchMeasure m;
    m.sequence = s.sequence;
    m.segment = s.segment;
    m.offset = static_cast<double>(s.first) / rate;
    // Each channel's values apart, each divided by its divisor (a divisor of 1 takes the value
    // as it is), once for the Welch segments and the health.
    const auto scans = static_cast<std::size_t>(s.scans);
    std::vector<double> scaled(scans * channels);
    std::vector<const double*> rows;
    for (std::size_t c = 0; c < channels; ++c) {
      double* to = scaled.data() + c * scans;
      const float* from = s.values.data() + c;
      const double divisor = divisors[c];
      if (divisor == 1.0) {
        for (std::size_t i = 0; i < scans; ++i)
          to[i] = static_cast<double>(from[i * channels]);
      } else {
        for (std::size_t i = 0; i < scans; ++i)
          to[i] = static_cast<double>(from[i * channels]) / divisor;
      }
      rows.push_back(to);
    }
    if (welch != nullptr && s.welchSegments > 0) {
      m.sums = welch->NoSums();
      welch->Sum(rows.data(), s.welchSegments, m.sums);
    }
    m.health = MeasureHealth(s.words.data(), rows.data(), static_cast<int>(channels), s.own, rate);
    return m;
  }
};

// Gathers each delivered record of the band into stretches (band_stretch.h) and hands each on
// when it is full or its segment ends; a segment ends where a mark opens the next one (as
// BandSegments places them).
class StretchFeed final : public RecordingObserver {
public:
  using Hand = std::function<void(std::unique_ptr<BandStretch>)>;

  // Times come from the recording's start as stored: the station row of `given`, else the one
  // the run keeps in `kept`.
  StretchFeed(int band, int channels, const WelchParameters& welch, const FigureRequest& request,
              const ConverterState& state, const StationReading* given, const StoredRow& kept,
              Hand hand)
      : band_(band), channels_(static_cast<std::size_t>(channels)), welch_(welch),
        cut_(StretchCutFor(welch)), window_(request.window), clockOffset_(request.clockOffset),
        rate_(static_cast<std::int64_t>(kBandRates[band - 1])), state_(state), given_(given),
        kept_(kept), hand_(std::move(hand)), watcher_(request.watcher) {
    Open(0);
  }

  void OnBandOpened(int band, bool /*opened*/, std::uint64_t /*size*/) override {
    if (band != band_) return;
    start_ = StartOfRecording(given_ != nullptr ? given_->row : kept_, state_.report.start);
    segmentStart_ = start_.seconds + clockOffset_;
    scanInSegment_ = 0;
  }

  void OnBytesRead(std::uint64_t bytes) override {
    if (watcher_ != nullptr) watcher_->OnBytesRead(bytes);
  }
  bool StopRequested() const override { return watcher_ != nullptr && watcher_->StopRequested(); }

  void OnMark(int band, std::int32_t record, std::int32_t seconds, std::int32_t /*flag*/) override {
    if (band != band_) return;
    segmentStart_ = start_.Of(seconds) + clockOffset_;
    scanInSegment_ = 0;
    if (record == segmentFirstRecord_) return;
    EndSegment();
    segmentFirstRecord_ = record;
  }

  void OnRecord(int band, const std::int32_t* words, const float* values, std::int32_t channels,
                std::int32_t scans) override {
    if (band != band_ || static_cast<std::size_t>(channels) != channels_) return;
    ++records_;
    // Only the scans in the window; those passed over keep the next ones' times.
    const std::int64_t first = scanInSegment_;
    scanInSegment_ += scans;
    ScanRange in{0, scans};
    if (!window_.Whole())
      in = ScansInWindow(window_, segmentStart_ * kMicrosPerSecond, rate_, first, scans);
    if (in.begin == in.end) return;
    if (stretch_->scans == 0) stretch_->first = first + in.begin;
    segmentScans_ += in.end - in.begin;
    std::int64_t done = in.begin;
    while (done < in.end) {
      const std::int64_t take =
          std::min<std::int64_t>(cut_.capacity() - stretch_->scans, in.end - done);
      const std::size_t from = static_cast<std::size_t>(done) * channels_;
      const std::size_t count = static_cast<std::size_t>(take) * channels_;
      stretch_->words.insert(stretch_->words.end(), words + from, words + from + count);
      stretch_->values.insert(stretch_->values.end(), values + from, values + from + count);
      stretch_->scans += take;
      done += take;
      if (stretch_->scans == cut_.capacity()) HandFull();
    }
  }

  // The band's last segment ends with the read.
  void Finish() {
    if (records_ > 0) EndSegment();
  }

  const std::vector<SegmentUse>& segments() const { return segments_; }

private:
  void Open(std::int64_t first) {
    stretch_ = std::make_unique<BandStretch>();
    stretch_->segment = segments_.size();
    stretch_->first = first;
    // Room for a whole stretch, but for a Welch length given far beyond the usual (up to 2^24)
    // only for the first 2 x 65,536 scans: the rest as the band's samples come.
    const std::size_t samples =
        static_cast<std::size_t>(std::min(cut_.capacity(), 2 * kStretchScans)) * channels_;
    stretch_->words.reserve(samples);
    stretch_->values.reserve(samples);
  }

  // Numbered as handed on, so that a stretch that goes unhanded leaves no gap in the order the
  // measures are added in.
  void HandOn(std::unique_ptr<BandStretch> stretch) {
    stretch->sequence = sequence_++;
    hand_(std::move(stretch));
  }

  // A full stretch goes with its Welch segments; the next starts one step on, with the overlap.
  void HandFull() {
    std::unique_ptr<BandStretch> full = std::move(stretch_);
    full->own = cut_.step;
    full->welchSegments = cut_.welchSegments;
    segmentWelch_ += full->welchSegments;
    Open(full->first + cut_.step);
    const std::size_t kept = static_cast<std::size_t>(cut_.step) * channels_;
    stretch_->words.assign(full->words.begin() + static_cast<std::ptrdiff_t>(kept),
                           full->words.end());
    stretch_->values.assign(full->values.begin() + static_cast<std::ptrdiff_t>(kept),
                            full->values.end());
    stretch_->scans = cut_.overlap;
    HandOn(std::move(full));
  }

  void EndSegment() {
    std::unique_ptr<BandStretch> last = std::move(stretch_);
    last->own = last->scans;
    last->welchSegments = WelchSegmentsIn(last->scans, welch_);
    segmentWelch_ += last->welchSegments;
    segments_.push_back({static_cast<int>(segments_.size()) + 1, segmentScans_, segmentWelch_});
    segmentScans_ = 0;
    segmentWelch_ = 0;
    Open(0);
    if (last->scans > 0) HandOn(std::move(last)); // one with no sample in the window goes
  }

  int band_;
  std::size_t channels_;
  WelchParameters welch_;
  StretchCut cut_;
  TimeWindow window_;
  std::int64_t clockOffset_;
  std::int64_t rate_;
  const ConverterState& state_;
  const StationReading* given_;
  const StoredRow& kept_;
  RecordingStart start_;
  std::int64_t segmentStart_ = 0; // seconds, the clock offset added
  std::int64_t scanInSegment_ = 0;
  Hand hand_;
  RecordingObserver* watcher_;
  std::unique_ptr<BandStretch> stretch_;
  std::size_t sequence_ = 0;
  std::int64_t records_ = 0;
  std::int32_t segmentFirstRecord_ = 0;
  std::int64_t segmentScans_ = 0;
  std::int64_t segmentWelch_ = 0;
  std::vector<SegmentUse> segments_;
};

// Waits, however the read ends, until every stretch it queued is measured: they point into the
// read's own state.
class DrainOnExit {
public:
  DrainOnExit(StretchQueue* queue, StretchQueue::Group& group) : queue_(queue), group_(group) {}
  ~DrainOnExit() {
    if (queue_ != nullptr) queue_->Drain(group_);
  }
  DrainOnExit(const DrainOnExit&) = delete;
  DrainOnExit& operator=(const DrainOnExit&) = delete;

private:
  StretchQueue* queue_;
  StretchQueue::Group& group_;
};

// Passes on only whether the run is to end (the first read's bytes are not the figures').
class StopOnly final : public RecordingObserver {
public:
  explicit StopOnly(RecordingObserver* watcher) : watcher_(watcher) {}
  bool StopRequested() const override { return watcher_ != nullptr && watcher_->StopRequested(); }

private:
  RecordingObserver* watcher_;
};

// The samples of the band's longest segment within the window, from a read that keeps no sample.
std::int64_t LongestSegment(const std::string& path, int band, const StationReading* given,
                            const FigureRequest& request) {
  auto state = std::make_unique<ConverterState>();
  StopOnly stop(request.watcher);
  const Inspection in = InspectRecording(path, *state, &stop, band, given);
  const auto rate = static_cast<std::int64_t>(kBandRates[band - 1]);
  std::int64_t longest = 0;
  for (const BandSegment& s : in.bands[band - 1].segments) {
    const ScanRange r = ScansInWindow(
        request.window, (s.start + request.clockOffset) * kMicrosPerSecond, rate, 0, s.scans);
    longest = std::max(longest, r.end - r.begin);
  }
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
  const std::int64_t nperseg = out.lengthByRule
                                   ? WelchSegmentLength(LongestSegment(path, band, given, request))
                                   : request.nperseg;
  const auto channels = static_cast<int>(header.channels.size());
  std::vector<ChannelScale> scales;
  StretchMeasurer measurer;
  measurer.rate = rate;
  for (const HeaderChannel& c : header.channels) {
    scales.push_back(ScaleOf(c, request.units, request.coils));
    measurer.divisors.push_back(request.units == ValueUnits::kHost ? 1.0 : scales.back().divisor);
    out.valueUnits.emplace_back(UdunitsOf(scales.back().unit));
  }
  std::unique_ptr<WelchSetup> welch;
  if (nperseg > 0) {
    out.welch = WelchFor(nperseg, rate);
    welch = std::make_unique<WelchSetup>(plans, out.welch, channels, request.pairs);
    measurer.welch = welch.get();
  }
  OrderedMeasures measures(welch ? welch->NoSums() : WelchSums(), channels);
  StretchQueue::Group group;
  StretchQueue* queue = request.queue;
  const auto hand = [&measurer, &measures, &group, queue](std::unique_ptr<BandStretch> s) {
    if (queue == nullptr) {
      measures.Add(measurer.Measure(*s));
      return;
    }
    std::shared_ptr<const BandStretch> stretch(std::move(s));
    queue->Push(group,
                [&measurer, &measures, stretch] { measures.Add(measurer.Measure(*stretch)); });
  };

  Inspection& in = out.inspection;
  in.path = path;
  auto state = std::make_unique<ConverterState>();
  {
    StretchFeed feed(band, channels, out.welch, request, *state, given, in.row, hand);
    const DrainOnExit drain(queue, group);
    {
      const StationReadFor read(*state, given, &in.row);
      in.run = RunRecording(path, *state, &feed, band);
    }
    feed.Finish();
    out.segments = feed.segments();
  }
  if (group.outOfMemory()) throw std::bad_alloc();
  FillFromRun(in, *state);

  // Each segment's start after the first's, for the drift.
  std::vector<double> starts;
  const std::vector<BandSegment>& placed = in.bands[band - 1].segments;
  for (const BandSegment& s : placed)
    starts.push_back(static_cast<double>(s.start - placed.front().start));
  out.health = measures.health().Figures(starts);

  if (welch) {
    const WelchSums& sums = measures.sums();
    out.welchSegments = sums.count;
    out.equivalentNoiseBins = EquivalentNoiseBins(welch->window());
    out.frequencies = BinFrequencies(out.welch);
    for (int c = 0; c < channels; ++c) {
      const HeaderChannel& hc = header.channels[static_cast<std::size_t>(c)];
      const ChannelScale& scale = scales[static_cast<std::size_t>(c)];
      ChannelDensity d{welch->Density(sums, c), DensityUnitOf(scale.unit), false};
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
      out.coherences.push_back(welch->Coherence(sums, p));
  }
  return out;
}

} // namespace pyx::k7
