#include "tools/k7/export/formats/mseed_writer.h"

#include <libmseed.h>

#include <cmath>
#include <cstring>
#include <utility>

#include "bands/sample_conversion.h"
#include "platform/worker_threads.h"
#include "tools/k7/export/formats/mseed_record_start.h"
#include "tools/k7/export/formats/sds_day_files.h"
#include "tools/k7/run/sample_times.h"

namespace pyx::k7 {

static_assert(HPTMODULUS == kMicrosPerSecond, "libmseed's times count microseconds");

// Pack once this many samples are waiting, whole records' worth at a time (a Steim-2 record of
// 4096 bytes holds at most 63 frames of 105 samples).
constexpr std::size_t kPackThreshold = 8 * 63 * 105;

struct MiniSeedBandWriter::Stream {
  MSRecord* msr = nullptr;
  std::int64_t rate = 1;
  std::vector<std::int32_t> samples;  // waiting to be packed
  std::int64_t segmentStart = 0;      // microseconds
  std::int64_t packedInSegment = 0;   // samples of the current segment already packed
  std::int64_t recordedInSegment = 0; // samples of the current segment in packed records
  std::string packedRecords;          // records packed and not yet written
  std::vector<std::int64_t> days;     // the day of each record in packedRecords
  bool failed = false;                // libmseed refused to pack this stream
};

MiniSeedBandWriter::MiniSeedBandWriter(std::unique_ptr<MiniSeedSink> sink,
                                       const std::vector<StreamCodes>& codes, double rate,
                                       bool packAtOnce, std::string name)
    : sink_(std::move(sink)), name_(std::move(name)), rate_(std::llround(rate)),
      packAtOnce_(packAtOnce) {
  for (const StreamCodes& c : codes) {
    auto s = std::make_unique<Stream>();
    s->rate = rate_;
    s->msr = msr_init(nullptr);
    if (s->msr == nullptr) {
      failed_ = true;
      streams_.push_back(std::move(s));
      continue;
    }
    MSRecord* m = s->msr;
    std::strncpy(m->network, c.network.c_str(), sizeof m->network - 1);
    std::strncpy(m->station, c.station.c_str(), sizeof m->station - 1);
    std::strncpy(m->location, c.location.c_str(), sizeof m->location - 1);
    std::strncpy(m->channel, c.channel.c_str(), sizeof m->channel - 1);
    m->dataquality = 'D';
    m->reclen = kMiniSeedRecordBytes;
    m->encoding = DE_STEIM2;
    m->byteorder = 1;
    m->samprate = rate;
    m->sampletype = 'i';
    m->sequence_number = 1;
    blkt_1001_s b1001{};
    if (msr_addblockette(m, reinterpret_cast<char*>(&b1001), sizeof b1001, 1001, 0) == nullptr) {
      failed_ = true;
    }
    streams_.push_back(std::move(s));
  }
}

MiniSeedBandWriter::~MiniSeedBandWriter() {
  for (auto& s : streams_) {
    if (s->msr == nullptr) continue;
    s->msr->datasamples = nullptr; // the samples belong to the stream's vector
    msr_free(&s->msr);
  }
}

// Every record starts at its first sample's time, from the samples of the segment before it, in
// place of the time libmseed's arithmetic gives it. Records are kept with their stream until the
// writer writes them, in channel order, so that streams can be packed at once on several threads
// and the output still holds the same bytes.
void MiniSeedBandWriter::WriteRecord(char* record, int length, void* stream) {
  Stream& s = *static_cast<Stream*>(stream);
  const std::int64_t start = SampleMicros(s.segmentStart, s.recordedInSegment, s.rate);
  if (!SetRecordStart(record, length, start)) s.failed = true;
  s.recordedInSegment += RecordSampleCount(record);
  s.packedRecords.append(record, static_cast<std::size_t>(length));
  s.days.push_back(DayOf(start));
}

void MiniSeedBandWriter::WritePacked(std::size_t stream) {
  Stream& s = *streams_[stream];
  if (s.failed) failed_ = true;
  // Consecutive records of one day in one piece.
  const std::size_t n = s.days.size();
  for (std::size_t i = 0; i < n;) {
    std::size_t j = i + 1;
    while (j < n && s.days[j] == s.days[i])
      ++j;
    sink_->Write(stream, s.days[i], s.packedRecords.data() + i * kMiniSeedRecordBytes,
                 (j - i) * kMiniSeedRecordBytes);
    i = j;
  }
  s.packedRecords.clear();
  s.days.clear();
}

// Packs the first `count` waiting samples (with `flush`, all of them, the last record partly
// filled; without, whole records only).
void MiniSeedBandWriter::PackRun(Stream& s, std::int64_t count, bool flush) {
  if (count <= 0) return;
  MSRecord* m = s.msr;
  m->starttime = SampleMicros(s.segmentStart, s.packedInSegment, s.rate);
  m->datasamples = s.samples.data();
  m->numsamples = count;
  int64_t packed = 0;
  if (msr_pack(m, &WriteRecord, &s, &packed, flush ? 1 : 0, 0) < 0) {
    s.failed = true;
    packed = 0;
  }
  m->datasamples = nullptr;
  m->numsamples = 0;
  s.samples.erase(s.samples.begin(), s.samples.begin() + static_cast<std::ptrdiff_t>(packed));
  s.packedInSegment += packed;
  if (s.packedInSegment != s.recordedInSegment) s.failed = true;
}

void MiniSeedBandWriter::Pack(Stream& s, bool flush) {
  if (s.msr == nullptr) s.failed = true;
  while (!s.failed && !s.samples.empty()) {
    const auto waiting = static_cast<std::int64_t>(s.samples.size());
    if (!sink_->SplitsDays()) {
      PackRun(s, waiting, flush);
      return;
    }
    // The samples before the next midnight end their day's records.
    const std::int64_t first = SampleMicros(s.segmentStart, s.packedInSegment, s.rate);
    const std::int64_t midnight = DayStart(DayOf(first) + 1);
    const std::int64_t beforeMidnight =
        FirstSampleFrom(s.segmentStart, s.rate, midnight) - s.packedInSegment;
    if (beforeMidnight >= waiting) {
      PackRun(s, waiting, flush);
      return;
    }
    PackRun(s, beforeMidnight, true);
  }
}

void MiniSeedBandWriter::StartSegment(std::int64_t seconds) {
  const std::int64_t micros = seconds * kMicrosPerSecond;
  for (std::size_t c = 0; c < streams_.size(); ++c) {
    Stream& s = *streams_[c];
    Pack(s, true);
    WritePacked(c);
    s.segmentStart = micros;
    s.packedInSegment = 0;
    s.recordedInSegment = 0;
    // A segment's first record takes its first difference from nothing before it.
    if (s.msr != nullptr && s.msr->ststate != nullptr) {
      std::memset(s.msr->ststate, 0, sizeof(StreamState));
    }
  }
}

void MiniSeedBandWriter::Skip(std::int64_t scans) {
  for (std::size_t c = 0; c < streams_.size(); ++c) {
    Stream& s = *streams_[c];
    Pack(s, true);
    WritePacked(c);
    s.packedInSegment += scans;
    s.recordedInSegment += scans;
  }
}

void MiniSeedBandWriter::Append(const std::int32_t* words, const float*, std::int32_t channels,
                                std::int32_t scans) {
  const std::size_t n = streams_.size();
  if (static_cast<std::size_t>(channels) != n) {
    failed_ = true;
    return;
  }
  for (std::size_t c = 0; c < n; ++c) {
    std::vector<std::int32_t>& v = streams_[c]->samples;
    // Grown by resize, which keeps growth geometric: a reserve of the exact new size would
    // reallocate and copy the waiting samples at every block of a band of small records.
    const std::size_t at = v.size();
    v.resize(at + static_cast<std::size_t>(scans));
    for (std::int32_t i = 0; i < scans; ++i) {
      const auto w = static_cast<std::uint32_t>(words[static_cast<std::size_t>(i) * n + c]);
      v[at + static_cast<std::size_t>(i)] = SampleCount(w);
    }
  }
  // Every stream of a band grows by the same count, so they reach the threshold together: the
  // Steim-2 encoding, most of an export's work, runs for all of them at once.
  if (n == 0 || streams_[0]->samples.size() < kPackThreshold) return;
  if (packAtOnce_) {
    RunWorkers(
        static_cast<int>(n), [this](int c) { Pack(*streams_[static_cast<std::size_t>(c)], false); },
        nullptr, 1000);
  } else {
    for (auto& s : streams_)
      Pack(*s, false);
  }
  for (std::size_t c = 0; c < n; ++c)
    WritePacked(c);
}

void MiniSeedBandWriter::Finish() {
  for (std::size_t c = 0; c < streams_.size(); ++c) {
    Pack(*streams_[c], true);
    WritePacked(c);
  }
  finished_ = true;
}

std::string MiniSeedBandWriter::Problem() const {
  std::string problem = sink_->Problem();
  if (problem.empty() && finished_ && failed_) problem = name_ + ": libmseed could not pack it";
  return problem;
}

std::unique_ptr<BandWriter> MakeMiniSeedBandWriter(const BandWriterRequest& request,
                                                   std::string& problem) {
  std::vector<StreamCodes> streams;
  for (const std::string& c : request.channels)
    streams.push_back({request.network, request.station, LocationCode(request.band), c});
  std::unique_ptr<MiniSeedSink> sink;
  std::string name;
  if (request.layout == OutputLayout::kFlat) {
    std::unique_ptr<OutputFile> file = OpenBandFile(request, ExportFormat::kMiniSeed, problem);
    if (!file) return nullptr;
    name = file->path();
    sink = std::make_unique<SingleFileSink>(std::move(file));
  } else {
    name = request.path + ": band " + std::to_string(request.band);
    sink =
        std::make_unique<SdsDayFiles>(request.out, streams, *request.made, request.temporaryOwner);
  }
  return std::make_unique<MiniSeedBandWriter>(std::move(sink), streams, request.rate,
                                              request.packChannelsAtOnce, std::move(name));
}

std::vector<char> PrepareMiniSeedPacking() {
  std::vector<char> record;
  MSRecord* m = msr_init(nullptr);
  if (m == nullptr) return record;
  std::int32_t sample = 0;
  std::strcpy(m->network, "XX");
  std::strcpy(m->station, "K7");
  std::strcpy(m->channel, "BQN");
  m->reclen = kMiniSeedRecordBytes;
  m->encoding = DE_STEIM2;
  m->byteorder = 1;
  m->samprate = 1.0;
  m->sampletype = 'i';
  m->datasamples = &sample;
  m->numsamples = 1;
  msr_pack(
      m,
      [](char* bytes, int length, void* into) {
        static_cast<std::vector<char>*>(into)->assign(bytes, bytes + length);
      },
      &record, nullptr, 1, 0);
  m->datasamples = nullptr;
  msr_free(&m);
  return record;
}

} // namespace pyx::k7
