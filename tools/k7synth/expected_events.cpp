// Predicting the host's event lines by reading the generated band bytes with the band reader's
// record loop (see expected_events.h).
#include "tools/k7synth/expected_events.h"

#include <algorithm>
#include <cmath>
#include <string>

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
static_assert(kBlockChunkBytes % kSampleWordBytes == 0);

constexpr const char* kBandTableFields =
    " bands=5 rates=15/150/2400/24000/192000 labels=\"15  150 240024K 192K\"";

std::int32_t Wrap32(std::int64_t v) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(v)));
}

std::string TrimBlanks(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// "Line:" followed by the 24-byte line name with its leading blanks moved to its end, trimmed.
std::string LineText(const std::string& lineName) {
  std::string name = lineName.substr(0, kLineNameWidth);
  name.resize(kLineNameWidth, ' ');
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
  if (s.count == 0 || x < s.min) s.min = x;
  if (s.count == 0 || x > s.max) s.max = x;
  s.sumSquares += x * x;
  ++s.count;
}

void MergeStats(ChannelStats& into, const ChannelStats& from) {
  if (from.count == 0) return;
  if (into.count == 0 || from.min < into.min) into.min = from.min;
  if (into.count == 0 || from.max > into.max) into.max = from.max;
  into.sumSquares += from.sumSquares;
  into.count += from.count;
}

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
  out_.channels = static_cast<std::int32_t>(std::count_if(
      back.channelTypes.begin(), back.channelTypes.end(), [](std::int32_t t) { return t >= 1; }));
  station_ = back.station;
  line_ = LineText(back.lineName);
  const StartTime start = PredictStartTime(back.startGPSTime);
  if (start.kind == StartTime::Kind::kUnpredictable) {
    out_.predictable = false;
    out_.problem = "the start time text \"" + HostPrintable(back.startGPSTime) +
                   "\" is no valid date from the year 1 on";
    return false;
  }
  out_.startTime = start.seconds;
  return out_.channels >= 1;
}

bool ImportRun::Register() {
  Emit("RegisterSeries channels=" + std::to_string(out_.channels) +
       " start=" + std::to_string(out_.startTime) + " station=" + std::to_string(station_) +
       " line=\"" + HostPrintable(line_) + "\"" + kBandTableFields + " -> " +
       std::to_string(replies_.registerAnswer));
  if (replies_.registerAnswer != 0) return false;
  outputName_ = OutputNameOf(replies_.replyName);
  return true;
}

void ImportRun::Mark(int digit, std::int64_t time, bool flag) {
  Emit("MarkSegment band=" + std::to_string(BandNumber(digit)) +
       " time=" + std::to_string(Wrap32(time)) + " zero=0 flag=" + (flag ? "1" : "0"));
}

void ImportRun::Put(std::uint64_t scans, const Fnv1a64& digest) {
  Emit("PutSamples channels=" + std::to_string(out_.channels) + " scans=" + std::to_string(scans) +
       " data=fnv1a:" + digest.Hex());
}

bool ImportRun::ReadBlock(BandStream& stream, std::uint64_t scans, Fnv1a64& digest,
                          std::vector<ChannelStats>& stats) {
  const auto channels = static_cast<std::uint64_t>(out_.channels);
  std::uint64_t left = channels * scans * kSampleWordBytes;
  std::uint64_t channel = 0;
  chunk_.resize(kBlockChunkBytes);
  while (left > 0) {
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(left, kBlockChunkBytes));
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
    if (f.recordIndex != (regular ? r : -1)) return BandEnd::kSequenceMismatch;
    if (f.channelCount != out_.channels) return BandEnd::kChannelMismatch;
    const auto scans = static_cast<std::uint64_t>(std::max(f.scanCount, 0));
    Fnv1a64 digest;
    std::vector<ChannelStats> stats(static_cast<std::size_t>(out_.channels));
    if (!ReadBlock(stream, scans, digest, stats)) return BandEnd::kShortDataBlock;
    const bool firstOfBand1 = r == 0 && digit == kBandCount;
    if (firstOfBand1 && !Register()) return BandEnd::kRegistrationRefused;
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
    summary.channels.assign(static_cast<std::size_t>(out_.channels), ChannelStats{});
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
  for (int digit = kBandCount; digit >= 1; --digit) {
    BandSummary s;
    s.digit = digit;
    s.present = plan_.band(digit).present;
    out_.bands.push_back(s);
  }
  const bool bands = ReadStation();
  if (!out_.predictable) return;
  Emit("BeginFile");
  if (bands) ReadBands();
  Emit("EndFile");
  if (outputName_.empty()) return;
  Emit("Callback index=" + std::to_string(replies_.fileIndex) + " name=\"" +
       HostPrintable(outputName_) + "\" userData=" + std::to_string(replies_.userData) + " -> " +
       std::to_string(replies_.callbackAnswer));
}

} // namespace

const char* BandEndName(BandEnd end) {
  switch (end) {
  case BandEnd::kFileMissing:
    return "file missing";
  case BandEnd::kEndOfFile:
    return "end of file";
  case BandEnd::kShortHeader:
    return "file ends inside a record header";
  case BandEnd::kSequenceMismatch:
    return "recordIndex out of sequence";
  case BandEnd::kChannelMismatch:
    return "channelCount differs from the series";
  case BandEnd::kShortDataBlock:
    return "file ends inside a data block";
  case BandEnd::kRegistrationRefused:
    return "registration refused";
  case BandEnd::kNotRead:
    return "not read";
  }
  return "?";
}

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
  return std::move(p.events);
}

} // namespace pyx::k7synth
