#include "python/band_read.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "bands/band_table.h"
#include "bands/sample_conversion.h"
#include "platform/large_arrays.h"
#include "tools/k7/run/band_end_text.h"
#include "tools/k7/run/sample_times.h"

namespace pyx::python {

const char* SamplesName(BandSamples what) {
  switch (what) {
  case BandSamples::kValues:
    return "values";
  case BandSamples::kCounts:
    return "counts";
  case BandSamples::kNone:
    break;
  }
  return "samples";
}

ArrayOutOfMemory::ArrayOutOfMemory(int band, const char* contents, std::uint64_t bytes)
    : line_("band " + std::to_string(band) + " needs " + k7::Grouped(bytes) + " bytes for its " +
            contents + ": out of memory") {}

void FreeStorage::operator()(void* p) const {
  std::free(p);
}

namespace {

// The count of each word; the two never overlap, so the loop is vectorised (python/CMakeLists.txt
// compiles this file at -O3).
void CountsOf(const std::int32_t* __restrict words, std::int32_t* __restrict out, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i)
    out[i] = SampleCount(static_cast<std::uint32_t>(words[i]));
}

// Writes each delivered record's samples at the end of the array (the band's marks the run keeps).
class BandCollector final : public k7::RecordingObserver {
public:
  BandCollector(int band, BandSamples what) : band_(band), what_(what) {}

  void OnBandOpened(int band, bool opened, std::uint64_t size) override {
    if (band != band_ || !opened || what_ == BandSamples::kNone) return;
    // Where the bound cannot be had (a damaged record's size made the file huge), the array
    // starts small and grows with what is delivered; where not even that can be had, the band
    // needed its bound.
    const auto bound = static_cast<std::size_t>(size / 4);
    if (!Reserve(bound) && !Reserve(std::min(bound, kFirstElements))) Deny(bound);
  }

  void OnRecord(int band, const std::int32_t* words, const float* values, std::int32_t channels,
                std::int32_t scans) override {
    if (band != band_) return;
    scans_ += scans;
    channels_ = channels;
    if (what_ == BandSamples::kNone || denied_ != 0) return;
    const std::size_t n = static_cast<std::size_t>(channels) * static_cast<std::size_t>(scans);
    // A file that grew after it was opened (or a bound that could not be had) holds more than
    // the array: it doubles, or where that cannot be had grows by exactly what it lacks.
    if (used_ + n > capacity_ && !Reserve(std::max(2 * capacity_, used_ + n)) &&
        !Reserve(used_ + n)) {
      Deny(used_ + n);
      return;
    }
    if (what_ == BandSamples::kValues) {
      std::memcpy(static_cast<float*>(data_) + used_, values, n * sizeof(float));
    } else {
      CountsOf(words, static_cast<std::int32_t*>(data_) + used_, n);
    }
    used_ += n;
  }

  // Ends the read at once when the array cannot hold the band: what was read is kept.
  bool StopRequested() const override { return denied_ != 0; }

  // The bytes the array needed where it could not be had; 0 where it could.
  std::uint64_t denied() const { return denied_; }
  std::int64_t scans() const { return scans_; }
  std::int32_t channels() const { return channels_; }

  // The array, shrunk to the samples it holds.
  SampleStorage Take() {
    if (used_ == 0) {
      std::free(data_);
      data_ = nullptr;
    } else if (used_ < capacity_) {
      // Shrinking keeps the block where it is (glibc's mremap for a large one): no copy.
      if (void* p = std::realloc(data_, used_ * 4)) data_ = p;
    }
    SampleStorage s(data_);
    data_ = nullptr;
    capacity_ = used_ = 0;
    return s;
  }

  ~BandCollector() override { std::free(data_); }
  BandCollector(const BandCollector&) = delete;
  BandCollector& operator=(const BandCollector&) = delete;

private:
  // False where the memory cannot be had: the array is then as it was.
  bool Reserve(std::size_t elements) {
    if (elements <= capacity_) return true;
    void* p =
        data_ == nullptr ? AllocateLargeArray(elements * 4) : std::realloc(data_, elements * 4);
    if (p == nullptr) return false;
    data_ = p;
    capacity_ = elements;
    return true;
  }

  void Deny(std::size_t elements) { denied_ = static_cast<std::uint64_t>(elements) * 4; }

  static constexpr std::size_t kFirstElements = std::size_t{1} << 22; // 16 MiB

  int band_;
  BandSamples what_;
  void* data_ = nullptr;
  std::size_t capacity_ = 0; // elements
  std::size_t used_ = 0;
  std::int64_t scans_ = 0;
  std::int32_t channels_ = 0;
  std::uint64_t denied_ = 0; // bytes
};

} // namespace

SampleStorage SampleTimes(const k7::BandInspection& band, std::int64_t scans) {
  if (scans <= 0) return nullptr;
  const std::size_t bytes = static_cast<std::size_t>(scans) * 8;
  auto* times = static_cast<std::int64_t*>(std::malloc(bytes));
  if (times == nullptr) throw ArrayOutOfMemory(band.band, "scan times", bytes);
  const auto rate = static_cast<std::int64_t>(kBandRates[band.band - 1]);
  std::int64_t i = 0;
  for (const k7::BandSegment& s : band.segments) {
    for (std::int64_t n = 0; n < s.scans && i < scans; ++n)
      times[i++] = k7::SampleNanos(s.start, n, rate);
  }
  for (; i < scans; ++i) // none are left where the segments hold every scan, as they do
    times[i] = std::numeric_limits<std::int64_t>::min(); // numpy's NaT
  return SampleStorage(times);
}

BandRead ReadBand(const std::string& narrowPath, int band, BandSamples what,
                  const StationReading* given) {
  BandRead out;
  k7::Inspection& in = out.inspection;
  in.path = narrowPath;
  auto state = std::make_unique<ConverterState>();
  BandCollector collector(band, what);
  const k7::StationReadFor read(*state, given, &in.row);
  in.run = k7::RunRecording(narrowPath, *state, &collector, band);
  k7::FillFromRun(in, *state);
  out.arrayBytesDenied = collector.denied();
  out.scans = collector.scans();
  out.channels = in.header ? static_cast<std::int32_t>(in.header->channels.size()) : 0;
  out.samples = collector.Take();
  return out;
}

} // namespace pyx::python
