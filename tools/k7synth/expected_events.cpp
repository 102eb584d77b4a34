// Predicting the host's event lines by reading the generated band bytes with the band reader's
// record loop (see expected_events.h).
#include "tools/k7synth/expected_events.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "host/event_format.h"
#include "tools/k7synth/band_stream.h"
#include "tools/k7synth/host_values.h"
#include "tools/k7synth/record_header.h"
#include "tools/k7synth/start_time.h"
#include "tools/k7synth/station_database.h"

namespace pyx::k7synth {
namespace {

constexpr std::size_t kLineNameWidth = 24;
constexpr std::size_t kReplyWidth = 512;
constexpr std::size_t kBlockChunkBytes = 1 << 16;
// Whole words per chunk let ReadBlock decode each chunk without carrying a split word over.
static_assert(kBlockChunkBytes % kSampleWordBytes == 0);

// The labels the plug-in hands over with the registration, side by side.
constexpr std::string_view kBandLabels = "15  150 240024K 192K";

// Wraps modulo 2^32 through unsigned types, so a sum past the top comes out negative: 2147483648
// becomes -2147483648.
std::int32_t Wrap32(std::int64_t v) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(v)));
}

std::string TrimBlanks(std::string text) {
  // Text of blanks alone gives npos, and npos + 1 is 0, so everything is erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// "Line:" followed by the 24-byte line name with its leading blanks moved to its end, trimmed.
std::string LineText(const std::string& lineName) {
  std::string name = lineName.substr(0, kLineNameWidth);
  name.resize(kLineNameWidth, ' ');
  // A name of 24 blanks finds npos, which min turns into 24, so substr stays in range and the
  // result is just "Line:".
  const std::size_t lead = std::min(name.find_first_not_of(' '), name.size());
  name = name.substr(lead) + std::string(lead, ' ');
  return TrimBlanks("Line:" + name);
}

// The name the host leaves in the reply buffer, as the converter brings it in: up to the first
// zero byte, at most 512 bytes, trailing blanks carrying no meaning.
std::string OutputNameOf(const std::string& reply) {
  std::string name = reply.substr(0, std::min(reply.find('\0'), kReplyWidth));
  return TrimBlanks(std::move(name));
}

void AddToStats(ChannelStats& s, double x) {
  // The first value sets both limits; compared with the initial 0.0, a channel of purely positive
  // values would keep a minimum of 0.
  if (s.count == 0 || x < s.min) s.min = x;
  if (s.count == 0 || x > s.max) s.max = x;
  s.sumSquares += x * x;
  ++s.count;
}

void MergeStats(ChannelStats& into, const ChannelStats& from) {
  // An empty `from` still holds 0.0 limits, which must not reach `into`.
  if (from.count == 0) return;
  if (into.count == 0 || from.min < into.min) into.min = from.min;
  if (into.count == 0 || from.max > into.max) into.max = from.max;
  into.sumSquares += from.sumSquares;
  into.count += from.count;
}

// One import, run once: ReadStation sets the channel count, start time, station and line that
// Register and the band loop need, and Register sets the name that decides whether Run ends with a
// callback. The references must outlive the run, as they do for the temporary in PredictImport.
class ImportRun {
public:
  ImportRun(const RecordingPlan& plan, const HostReplies& replies, const EventSink& sink,
            ImportPrediction& out)
      : plan_(plan), replies_(replies), sink_(sink), out_(out) {}

  void Run();

private:
  void Emit(std::string line);
  bool ReadStation();
  void ReadBands();
  BandEnd ReadBand(int digit, BandSummary& summary);
  bool ReadBlock(BandStream& stream, std::uint64_t scans, Fnv1a64& digest,
                 std::vector<ChannelStats>& stats);
  bool Register();
  void Mark(int digit, std::int64_t time, bool flag);
  void Put(std::uint64_t scans, const Fnv1a64& digest);

  const RecordingPlan& plan_;
  const HostReplies& replies_;
  const EventSink& sink_;
  ImportPrediction& out_;
  std::int32_t station_ = 0;
  std::string line_;
  std::string outputName_;
  bool refused_ = false;
  std::vector<std::uint8_t> chunk_;
};

void ImportRun::Emit(std::string line) {
  if (sink_) {
    sink_(line);
    return;
  }
  out_.events.push_back(std::move(line));
}

// The station row as the reader gets it; false when the conversion ends before the bands.
bool ImportRun::ReadStation() {
  const StationReadBack back = ReadBackStation(plan_.station, plan_.database);
  if (!back.hasRow) return false;
  // Only types of 1 or more count as channels; with none, the final test ends the import before
  // the bands.
  out_.channels = static_cast<std::int32_t>(std::count_if(
      back.channelTypes.begin(), back.channelTypes.end(), [](std::int32_t t) { return t >= 1; }));
  station_ = back.station;
  line_ = LineText(back.lineName);
  // Comes before the test for channels, so a bad start time makes the plan unpredictable even when
  // no band would be read.
  const StartTime start = PredictStartTime(back.startGPSTime);
  if (start.kind == StartTime::Kind::kUnpredictable) {
    out_.predictable = false;
    out_.problem = "the start time text \"" + host::Escaped(back.startGPSTime) +
                   "\" is no valid date from the year 1 on";
    return false;
  }
  out_.startTime = start.seconds;
  return out_.channels >= 1;
}

bool ImportRun::Register() {
  std::array<double, kBandCount> rates{};
  for (int band = 1; band <= kBandCount; ++band)
    rates[static_cast<std::size_t>(band - 1)] = BandRate(BandDigit(band));
  // Goes out before the answer is looked at, so a refused registration still leaves its line.
  Emit(host::RegisterSeriesLine({out_.channels, out_.startTime, station_, line_, kBandCount, rates,
                                 kBandLabels, replies_.registerAnswer}));
  if (replies_.registerAnswer != 0) return false;
  outputName_ = OutputNameOf(replies_.replyName);
  return true;
}

void ImportRun::Mark(int digit, std::int64_t time, bool flag) {
  Emit(host::MarkSegmentLine(BandNumber(digit), Wrap32(time), 0, flag ? 1 : 0));
}

void ImportRun::Put(std::uint64_t scans, const Fnv1a64& digest) {
  Emit(host::PutSamplesLine(out_.channels, static_cast<std::int32_t>(scans), digest));
}

bool ImportRun::ReadBlock(BandStream& stream, std::uint64_t scans, Fnv1a64& digest,
                          std::vector<ChannelStats>& stats) {
  const auto channels = static_cast<std::uint64_t>(out_.channels);
  std::uint64_t left = channels * scans * kSampleWordBytes;
  // Lives across chunks: a full chunk holds 16384 words, so with 3 channels the second chunk
  // starts at channel 1.
  std::uint64_t channel = 0;
  chunk_.resize(kBlockChunkBytes);
  while (left > 0) {
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(left, kBlockChunkBytes));
    // A short read means the block runs past the file's end. Zero scans never get here and count
    // as a complete block.
    if (stream.Read(chunk_.data(), want) != want) return false;
    for (std::size_t o = 0; o < want; o += kSampleWordBytes) {
      const std::uint32_t word = static_cast<std::uint32_t>(chunk_[o]) |
                                 (static_cast<std::uint32_t>(chunk_[o + 1]) << 8) |
                                 (static_cast<std::uint32_t>(chunk_[o + 2]) << 16) |
                                 (static_cast<std::uint32_t>(chunk_[o + 3]) << 24);
      const float value = HostValue(word);
      digest.AddFloat(value);
      AddToStats(stats[channel], value);
      if (++channel == channels) channel = 0;
    }
    left -= want;
  }
  return true;
}

// The record loop over one band file.
BandEnd ImportRun::ReadBand(int digit, BandSummary& summary) {
  BandStream stream(plan_, digit);
  summary.fileBytes = stream.length();
  summary.recordsWritten = stream.completeRecords();
  for (std::int64_t r = 0;; ++r) {
    std::uint8_t header[kRecordHeaderBytes];
    const std::size_t got = stream.Read(header, kRecordHeaderBytes);
    if (got == 0) return BandEnd::kEndOfFile;
    if (got < kRecordHeaderBytes) return BandEnd::kShortHeader;
    const RecordHeaderFields f = DecodeRecordHeader(header);
    const bool regular = f.nominalScanCount == f.scanCount;
    // r counts boundary records too, so a regular record must carry its position in the file and
    // any other must carry -1: after a boundary at 3, the next regular record needs index 4.
    if (f.recordIndex != (regular ? r : -1)) return BandEnd::kSequenceMismatch;
    if (f.channelCount != out_.channels) return BandEnd::kChannelMismatch;
    const auto scans = static_cast<std::uint64_t>(std::max(f.scanCount, 0));
    Fnv1a64 digest;
    // Kept per record and merged only after delivery, so a record that breaks off adds nothing to
    // the summary.
    std::vector<ChannelStats> stats(static_cast<std::size_t>(out_.channels));
    // The band stage weighs the block against what is left of the file before reading it.
    if (!ReadBlock(stream, scans, digest, stats)) return BandEnd::kBlockBeyondFile;
    // Registration waits until band 1's first block has been read whole; if that record fails, the
    // host is never asked.
    const bool firstOfBand1 = r == 0 && BandNumber(digit) == 1;
    if (firstOfBand1 && !Register()) return BandEnd::kRegistrationRefused;
    // Outside that record, a regular first record marks the start time with flag 0, and each
    // irregular one marks start plus position: start 1000 and r = 4 give 1004.
    if (r == 0 && !firstOfBand1 && regular) Mark(digit, out_.startTime, false);
    if (!regular && !firstOfBand1)
      Mark(digit, std::int64_t{out_.startTime} + r, f.segmentFlag != 0);
    Put(scans, digest);
    ++summary.recordsDelivered;
    if (!regular) ++summary.boundaryDelivered;
    summary.scansDelivered += static_cast<std::int64_t>(scans);
    for (std::size_t c = 0; c < stats.size(); ++c)
      MergeStats(summary.channels[c], stats[c]);
  }
}

void ImportRun::ReadBands() {
  for (BandSummary& summary : out_.bands) {
    if (refused_) return;
    // Must be sized before ReadBand, which merges into it by channel index.
    summary.channels.assign(static_cast<std::size_t>(out_.channels), ChannelStats{});
    // A missing band still delivers a mark and two scans of zeros, but its summary counters stay
    // 0.
    if (!summary.present) {
      Mark(summary.digit, out_.startTime, false);
      Fnv1a64 zeros;
      for (std::int32_t i = 0; i < 2 * out_.channels; ++i)
        zeros.AddFloat(0.0f);
      Put(2, zeros);
      summary.end = BandEnd::kFileMissing;
      continue;
    }
    summary.end = ReadBand(summary.digit, summary);
    refused_ = summary.end == BandEnd::kRegistrationRefused;
  }
}

void ImportRun::Run() {
  out_.predictable = true;
  // Filled before the station is read, so the summaries exist even when no band is read.
  for (int digit = kBandCount; digit >= 1; --digit) {
    BandSummary s;
    s.digit = digit;
    s.present = plan_.band(digit).present;
    out_.bands.push_back(s);
  }
  const bool bands = ReadStation();
  // Leaves before the first event, so an unpredictable plan emits nothing.
  if (!out_.predictable) return;
  Emit(std::string(host::kBeginFileLine));
  // Begin and end lines frame the file even when there are no channels or the registration is
  // refused.
  if (bands) ReadBands();
  Emit(std::string(host::kEndFileLine));
  // The name stays empty unless the registration was accepted with a non-blank reply, so there is
  // no callback otherwise.
  if (outputName_.empty()) return;
  Emit(host::CallbackLine(replies_.fileIndex, outputName_, replies_.userData,
                          replies_.callbackAnswer));
}

} // namespace

double ChannelStats::Rms() const {
  return count == 0 ? 0.0 : std::sqrt(sumSquares / static_cast<double>(count));
}

ImportPrediction PredictImport(const RecordingPlan& plan, const HostReplies& replies,
                               const EventSink& sink) {
  ImportPrediction out;
  const std::string problem = PlanProblem(plan);
  if (!problem.empty()) {
    out.problem = problem;
    return out;
  }
  ImportRun(plan, replies, sink, out).Run();
  return out;
}

std::vector<std::string> ExpectedEvents(const RecordingPlan& plan, std::string_view replyName) {
  HostReplies replies;
  replies.replyName = std::string(replyName);
  ImportPrediction p = PredictImport(plan, replies);
  if (!p.predictable) return {};
  // A member is not moved implicitly on return, so without std::move the lines would be copied.
  return std::move(p.events);
}

} // namespace pyx::k7synth
