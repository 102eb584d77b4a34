// Fuzzing the band stage: damaged band files of every shape read through RunBandStage from
// memory, by a host whose procedures check every call they receive against the rules of the host
// contract and against the calls the record format predicts for the same bytes.
//
// Input layout (bytes from 0):
//
// clang-format off
//   offset  width  use
//   0       1      bits 0-1: channel count N - 1; bits 2-6: band file of band 1..5 exists;
//                  bit 7: the recording path has no ".", so every band opens the recording itself
//   1       1      bits 0-1: RegisterSeries answers 0, 1, -1 or 2; bits 2-3: the reply it writes
//                  (nothing, a short name, 512 bytes without NUL, a leading NUL);
//                  bit 4: the same files are converted again as the next recording;
//                  bits 5-7: the read-ahead capacity, one of kCapacities (0: exact reads)
//   2       1      bits 0-6: k; k > 0 makes byte (k - 1) x B / 127 of the B band-file bytes (the
//                  files one after the other in band order) unreadable: every read that covers
//                  it fails; bit 7: such a read hands over the bytes before it first
//   3       4      start second T, little-endian
//   7       ...    band files in band order: before each existing file but the last, its length
//                  (16 bits, little-endian, cut to what is left); the last takes the rest.
//                  Without "." in the path the rest is the recording file itself.
// clang-format on
//
// Any broken rule prints what was broken and aborts, which is what the fuzzer reports.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bands/band_record_header.h"
#include "bands/band_stage.h"
#include "bands/band_table.h"
#include "bands/byte_source.h"
#include "bands/read_ahead.h"
#include "bands/registration.h"
#include "bands/sample_arrays.h"
#include "bytes/little_endian.h"
#include "contract/host_table.h"
#include "contract/pyx_host.h"
#include "fuzz/fuzz_check.h"
#include "tests/support/memory_byte_source.h"
#include "text/fixed_text.h"

namespace pyx {
namespace {

// ---- the input's parameters --------------------------------------------------------------------

namespace input {
inline constexpr std::size_t kFlags = 0;
inline constexpr std::size_t kHostAnswer = 1;
inline constexpr std::size_t kUnreadable = 2;
inline constexpr std::size_t kStart = 3;
inline constexpr std::size_t kFiles = 7;
inline constexpr std::size_t kLengthBytes = 2;
inline constexpr std::uint8_t kChannelBits = 0x03;
inline constexpr int kExistsShift = 2;
inline constexpr std::uint8_t kNoDotBit = 0x80;
inline constexpr std::uint8_t kAnswerBits = 0x03;
inline constexpr int kReplyShift = 2;
inline constexpr std::uint8_t kReplyBits = 0x03;
inline constexpr std::uint8_t kTwiceBit = 0x10;
inline constexpr int kCapacityShift = 5;
inline constexpr std::uint8_t kUnreadableBits = 0x7F;
inline constexpr std::uint8_t kBytesBeforeBit = 0x80;
static_assert(kStart + 4 == kFiles);
} // namespace input

enum class Reply { kNothing, kShortName, kFullWidth, kLeadingNul };

constexpr std::int32_t kAnswers[] = {0, 1, -1, 2};
// Read-ahead capacities: the production one, none, and sizes that make records straddle fills.
constexpr std::size_t kCapacities[] = {
    ReadAheadBuffer::kDefaultCapacity, 0, 64, 96, 256, 1000, 4096, 65536};
constexpr std::string_view kFolder = "F:\\k7\\";
constexpr std::string_view kEntry = "S01.mtb";
constexpr std::string_view kEntryWithoutDot = "S01";
constexpr std::string_view kShortName = "FZ-S01";
constexpr float kFullScale = 10000.0f;

struct Plan {
  std::int32_t channels = 1;
  std::int32_t start = 0;
  bool noDot = false;
  bool twice = false;
  std::int32_t answer = 0;
  Reply reply = Reply::kNothing;
  std::size_t capacity = ReadAheadBuffer::kDefaultCapacity;
  int unreadableBand = 0;             // band whose file holds the unreadable byte (0: none)
  std::uint64_t unreadableOffset = 0; // its offset in that file
  bool bytesBefore = false;
  std::array<std::optional<std::string_view>, kBandCount> files{}; // by band number - 1
};

// Places the unreadable byte of the input's k among the band files' bytes.
void PlaceUnreadable(Plan& p, int k) {
  if (k == 0) return;
  std::uint64_t total = 0;
  for (const auto& f : p.files) {
    if (f) total += f->size();
  }
  if (total == 0) return;
  std::uint64_t at = static_cast<std::uint64_t>(k - 1) * total / 127;
  for (int b = 1; b <= kBandCount; ++b) {
    if (!p.files[b - 1]) continue;
    if (at < p.files[b - 1]->size()) {
      p.unreadableBand = b;
      p.unreadableOffset = at;
      return;
    }
    at -= p.files[b - 1]->size();
  }
}

Plan Decode(const std::uint8_t* data, std::size_t size) {
  Plan p;
  const std::uint8_t flags = data[input::kFlags];
  const std::uint8_t host = data[input::kHostAnswer];
  p.channels = (flags & input::kChannelBits) + 1;
  p.noDot = (flags & input::kNoDotBit) != 0;
  p.answer = kAnswers[host & input::kAnswerBits];
  p.reply = static_cast<Reply>((host >> input::kReplyShift) & input::kReplyBits);
  p.twice = (host & input::kTwiceBit) != 0;
  p.capacity = kCapacities[host >> input::kCapacityShift];
  const int unreadable = data[input::kUnreadable] & input::kUnreadableBits;
  p.bytesBefore = (data[input::kUnreadable] & input::kBytesBeforeBit) != 0;
  p.start = static_cast<std::int32_t>(GetLE32(data + input::kStart));

  const auto exists = [&](int band) { return (flags >> (input::kExistsShift + band - 1)) & 1; };
  const std::string_view rest(reinterpret_cast<const char*>(data) + input::kFiles,
                              size - input::kFiles);
  if (p.noDot) {
    if (exists(1)) p.files.fill(rest);
    // Every band opens the same file: the unreadable byte lies in it.
    if (exists(1) && unreadable > 0 && !rest.empty()) {
      p.unreadableBand = 1;
      p.unreadableOffset = static_cast<std::uint64_t>(unreadable - 1) * rest.size() / 127;
    }
    return p;
  }
  int last = 0;
  for (int b = 1; b <= kBandCount; ++b) {
    if (exists(b)) last = b;
  }
  std::size_t pos = 0;
  for (int b = 1; b <= kBandCount; ++b) {
    if (!exists(b)) continue;
    std::size_t length = rest.size() - pos;
    if (b != last) {
      std::uint8_t lengthBytes[input::kLengthBytes] = {};
      const std::size_t got = std::min(input::kLengthBytes, rest.size() - pos);
      std::memcpy(lengthBytes, rest.data() + pos, got);
      pos += got;
      length = std::min<std::size_t>(GetLE16(lengthBytes), rest.size() - pos);
    }
    p.files[b - 1] = rest.substr(pos, length);
    pos += length;
  }
  PlaceUnreadable(p, unreadable);
  return p;
}

std::string SourcePath(const Plan& p) {
  std::string entry(p.noDot ? kEntryWithoutDot : kEntry);
  entry.resize(512, kBlank);
  return std::string(kFolder) + entry;
}

// The name the stage opens for band b.
std::string BandName(const Plan& p, int band) {
  if (p.noDot) return std::string(kFolder) + std::string(kEntryWithoutDot);
  return std::string(kFolder) + "S01.RTS" + static_cast<char>('0' + BandDigit(band));
}

void Require(bool holds, const char* rule, long long a = 0, long long b = 0) {
  fuzz::Require("band stage", holds, rule, a, b);
}

// ---- the calls the record format predicts -------------------------------------------------------

struct Call {
  enum Kind { kRegister, kMark, kPut } kind;
  std::int32_t band = 0;
  std::int32_t seconds = 0;
  std::int32_t flag = 0;
  std::int32_t scans = 0;
  const char* words = nullptr; // the data block in the file; null for the zero block
};

struct Prediction {
  std::vector<Call> calls;
  std::vector<std::string> opened;
  std::array<BandReport, kBandCount> bands{};
  bool registered = false;
  bool refused = false;
};

std::int32_t Plus(std::int32_t t, std::int32_t r) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(t) + static_cast<std::uint32_t>(r));
}

// Whether a read of [begin, begin + count) of band b's file meets the unreadable byte.
bool MeetsUnreadable(const Plan& p, int band, std::size_t fileSize, std::uint64_t begin,
                     std::uint64_t count) {
  const bool sameFile = p.noDot ? p.unreadableBand != 0 : p.unreadableBand == band;
  const std::uint64_t end = std::min<std::uint64_t>(begin + count, fileSize);
  return sameFile && p.unreadableOffset >= begin && p.unreadableOffset < end;
}

void EndBand(BandReport& report, BandEnd end, std::uint64_t at, std::int64_t found = 0,
             std::int64_t expected = 0) {
  report.end = end;
  report.endRecord = report.delivered + 1;
  report.endOffset = at;
  report.found = found;
  report.expected = expected;
}

// One band file, record by record, as exact reads of each header and each data block see it: a
// read that covers the unreadable byte fails.
void PredictBand(const Plan& p, int band, std::string_view file, Prediction& out) {
  BandReport& report = out.bands[band - 1];
  report.fileSize = file.size();
  std::size_t pos = 0;
  for (std::int32_t r = 0;; ++r) {
    const std::size_t start = pos;
    if (MeetsUnreadable(p, band, file.size(), pos, band_record::kHeaderBytes)) {
      return EndBand(report, BandEnd::kReadError, start);
    }
    const std::size_t left = file.size() - pos;
    if (left == 0) return EndBand(report, BandEnd::kEndOfFile, start);
    if (left < band_record::kHeaderBytes) {
      return EndBand(report, BandEnd::kShortHeader, start, static_cast<std::int64_t>(left), 64);
    }
    const BandRecordHeader h =
        ParseBandRecordHeader(reinterpret_cast<const std::uint8_t*>(file.data() + pos));
    pos += band_record::kHeaderBytes;
    const bool regular = h.nominalScanCount == h.scanCount;
    const std::int32_t index = regular ? r : -1;
    if (h.recordIndex != index) {
      return EndBand(report, BandEnd::kSequenceMismatch, start, h.recordIndex, index);
    }
    if (h.channelCount != p.channels) {
      return EndBand(report, BandEnd::kChannelMismatch, start, h.channelCount, p.channels);
    }
    const std::int32_t scans = h.scanCount > 0 ? h.scanCount : 0;
    const std::uint64_t bytes = static_cast<std::uint64_t>(p.channels) * scans * 4;
    if (bytes > file.size() - pos) {
      return EndBand(report, BandEnd::kBlockBeyondFile, start, static_cast<std::int64_t>(bytes),
                     static_cast<std::int64_t>(file.size() - pos));
    }
    if (bytes > 0 && MeetsUnreadable(p, band, file.size(), pos, bytes)) {
      return EndBand(report, BandEnd::kReadError, start);
    }
    const char* words = file.data() + pos;
    pos += static_cast<std::size_t>(bytes);
    const bool opensRecording = r == 0 && band == 1;
    if (opensRecording) {
      out.calls.push_back({Call::kRegister});
      if (p.answer != 0) {
        out.refused = true;
        return EndBand(report, BandEnd::kRegistrationRefused, start);
      }
      out.registered = true;
    } else if (r == 0 && regular) {
      out.calls.push_back({Call::kMark, band, p.start, 0});
    }
    if (!regular && !opensRecording) {
      out.calls.push_back({Call::kMark, band, Plus(p.start, r), h.segmentFlag != 0 ? 1 : 0});
    }
    out.calls.push_back({Call::kPut, band, 0, 0, scans, words});
    ++report.delivered;
    report.consumed = pos;
  }
}

Prediction Predict(const Plan& p) {
  Prediction out;
  for (int band = 1; band <= kBandCount && !out.refused; ++band) {
    out.opened.push_back(BandName(p, band));
    if (!p.files[band - 1]) {
      out.bands[band - 1].end = BandEnd::kFileMissing;
      out.calls.push_back({Call::kMark, band, p.start, 0});
      out.calls.push_back({Call::kPut, band, 0, 0, 2, nullptr});
      continue;
    }
    PredictBand(p, band, *p.files[band - 1], out);
  }
  return out;
}

// A sample word as the host must receive it: the low 24 bits as two's complement, times 625/2^19,
// rounded once to single precision.
float Expected(std::uint32_t word) {
  const auto t = static_cast<std::int32_t>(word << 8);
  return static_cast<float>(t) * std::bit_cast<float>(0x369C4000u);
}

// ---- in-memory band files -----------------------------------------------------------------------

// The planned files under the names the stage opens, with the unreadable byte in place.
void LoadFiles(const Plan& p, test::MemoryByteSource& source) {
  for (int b = 1; b <= kBandCount; ++b) {
    if (p.files[b - 1]) source.files[BandName(p, b)] = std::string(*p.files[b - 1]);
  }
  if (p.unreadableBand != 0) {
    source.unreadable.push_back({BandName(p, p.unreadableBand), p.unreadableOffset, p.bytesBefore});
  }
}

// ---- the host -----------------------------------------------------------------------------------

struct HostState {
  const Plan* plan = nullptr;
  const Prediction* prediction = nullptr;
  const SampleArrays* arrays = nullptr;
  const std::uint8_t* header = nullptr;
  std::size_t inputSize = 0;
  std::size_t next = 0; // the predicted call the host expects next
  int registrations = 0;
  int puts = 0;
  int band = 1;                             // band of the latest mark (band 1 before any)
  std::array<int, kBandCount> bandPuts{};   // blocks received per band
  std::array<int, kBandCount> lastMarkAt{}; // bandPuts when the band was last marked, or -1
};
HostState g_host;

const Call& NextPredicted(Call::Kind kind) {
  Require(g_host.next < g_host.prediction->calls.size(), "a host call beyond the predicted ones",
          kind, static_cast<long long>(g_host.next));
  const Call& c = g_host.prediction->calls[g_host.next++];
  Require(c.kind == kind, "a host call of another kind than predicted", kind, c.kind);
  return c;
}

// The arrays never hold more than the input can fill: a data block is never larger than the file
// it comes from, and a zero block has N x 2 values.
void CheckArraysBounded() {
  const std::size_t bound = g_host.inputSize / 4 + 8;
  Require(g_host.arrays->raw.Count() <= bound, "RawBlock larger than the input warrants",
          static_cast<long long>(g_host.arrays->raw.Count()), static_cast<long long>(bound));
  Require(g_host.arrays->samples.Count() <= bound, "SampleBlock larger than the input warrants",
          static_cast<long long>(g_host.arrays->samples.Count()), static_cast<long long>(bound));
}

std::int32_t HostPutSamples(const float* samples, std::int32_t channels, std::int32_t scans) {
  Require(samples != nullptr, "PutSamples with a null block");
  Require(channels == g_host.plan->channels, "PutSamples with a channel count other than N",
          channels, g_host.plan->channels);
  Require(scans >= 0, "PutSamples with a negative scan count", scans);
  const std::size_t count = static_cast<std::size_t>(channels) * static_cast<std::size_t>(scans);
  double sum = 0.0;
  for (std::size_t i = 0; i < count; ++i) {
    const float x = samples[i];
    Require(std::isfinite(x), "PutSamples with a value that is not finite",
            static_cast<long long>(i));
    Require(x >= -kFullScale && x < kFullScale, "PutSamples with a value beyond full scale",
            static_cast<long long>(i), std::bit_cast<std::uint32_t>(x));
    sum += x;
  }
  Require(std::isfinite(sum), "PutSamples block sums to a value that is not finite");
  CheckArraysBounded();
  Require(samples == g_host.arrays->samples.data, "PutSamples with a block other than SampleBlock");
  Require(count == g_host.arrays->samples.Count(), "PutSamples counts differ from SampleBlock's",
          static_cast<long long>(count), static_cast<long long>(g_host.arrays->samples.Count()));
  ++g_host.puts;
  ++g_host.bandPuts[g_host.band - 1];

  const Call& c = NextPredicted(Call::kPut);
  Require(c.band == g_host.band, "PutSamples for another band than predicted", g_host.band, c.band);
  Require(scans == c.scans, "PutSamples with another scan count than the record's", scans, c.scans);
  for (std::size_t i = 0; i < count; ++i) {
    const float want =
        c.words == nullptr
            ? 0.0f
            : Expected(GetLE32(reinterpret_cast<const std::uint8_t*>(c.words) + 4 * i));
    Require(std::bit_cast<std::uint32_t>(samples[i]) == std::bit_cast<std::uint32_t>(want),
            "PutSamples value differs from the record's word", static_cast<long long>(i),
            std::bit_cast<std::uint32_t>(samples[i]));
  }
  return 0;
}

std::int32_t HostMarkSegment(std::int32_t band, std::int32_t seconds, std::int32_t zero,
                             std::int32_t flag) {
  Require(band >= 1 && band <= kBandCount, "MarkSegment with a band outside 1..5", band);
  Require(band >= g_host.band, "MarkSegment bands out of order", band, g_host.band);
  Require(zero == 0, "MarkSegment with a non-zero third argument", zero);
  Require(flag == 0 || flag == 1, "MarkSegment with a flag other than 0 or 1", flag);
  g_host.band = band;
  // Every mark stands before a block of its band: the time is T plus the blocks already received
  // for that band, and no two marks of a band come without a block between them.
  const int received = g_host.bandPuts[band - 1];
  Require(seconds == Plus(g_host.plan->start, received), "MarkSegment time is not T + r", seconds,
          received);
  Require(g_host.lastMarkAt[band - 1] != received, "two marks of a band without a block between",
          band, received);
  g_host.lastMarkAt[band - 1] = received;

  const Call& c = NextPredicted(Call::kMark);
  Require(band == c.band && seconds == c.seconds && flag == c.flag,
          "MarkSegment differs from the predicted mark", band * 10 + flag, c.band * 10 + c.flag);
  return 0;
}

std::int32_t HostRegisterSeries(const std::uint8_t* header, char* reply, std::int32_t bandCount,
                                const double* rates, const char* labels) {
  ++g_host.registrations;
  Require(g_host.registrations == 1, "RegisterSeries more than once", g_host.registrations);
  Require(g_host.puts == 0, "RegisterSeries after a block was delivered", g_host.puts);
  Require(header == g_host.header, "RegisterSeries without the series header");
  Require(reply != nullptr && rates != nullptr && labels != nullptr,
          "RegisterSeries with a null buffer");
  Require(bandCount == kBandCount, "RegisterSeries with a band count other than 5", bandCount);
  constexpr double kRates[kBandCount] = {15.0, 150.0, 2400.0, 24000.0, 192000.0};
  for (int b = 0; b < kBandCount; ++b) {
    Require(rates[b] == kRates[b], "RegisterSeries with a wrong band rate", b);
  }
  Require(std::memcmp(labels, "15  150 240024K 192K", 20) == 0,
          "RegisterSeries with wrong band labels");
  NextPredicted(Call::kRegister);

  if (g_host.plan->answer != 0) return g_host.plan->answer;
  switch (g_host.plan->reply) {
  case Reply::kNothing:
    break;
  case Reply::kShortName:
    std::memcpy(reply, kShortName.data(), kShortName.size());
    reply[kShortName.size()] = '\0';
    break;
  case Reply::kFullWidth:
    for (std::size_t i = 0; i < kNameReplyBytes; ++i)
      reply[i] = static_cast<char>('A' + i % 26);
    break;
  case Reply::kLeadingNul:
    reply[0] = '\0';
    std::memcpy(reply + 1, kShortName.data(), kShortName.size());
    break;
  }
  return 0;
}

// What OutputName holds after the stage.
std::string ExpectedOutputName(const Plan& p, bool registered) {
  std::string name;
  if (registered && p.reply == Reply::kShortName) name = kShortName;
  if (registered && p.reply == Reply::kFullWidth) {
    for (std::size_t i = 0; i < kNameReplyBytes; ++i)
      name += static_cast<char>('A' + i % 26);
  }
  name.resize(kNameReplyBytes, kBlank);
  return name;
}

// One recording's band stage over the planned files, every call checked as it comes.
void RunRecording(const Plan& plan, const Prediction& prediction, const PYX_HOST& host,
                  SampleArrays& arrays, ReadAheadBuffer& readAhead, Registration& registration,
                  const std::uint8_t* header, FixedText& outputName) {
  g_host.next = 0;
  g_host.registrations = g_host.puts = 0;
  g_host.band = 1;
  g_host.bandPuts.fill(0);
  g_host.lastMarkAt.fill(-1);

  test::MemoryByteSource source;
  LoadFiles(plan, source);
  BandStageContext context{host, arrays, registration, header, outputName, source, readAhead};
  const BandStageReport report = RunBandStage(context, SourcePath(plan), plan.channels, plan.start);

  Require(!source.IsOpen(), "a band file is left open");
  Require(source.misuse.empty(), "the band file is used in a way its state does not allow",
          static_cast<long long>(source.misuse.size()));
  Require(g_host.next == prediction.calls.size(), "fewer host calls than predicted",
          static_cast<long long>(g_host.next), static_cast<long long>(prediction.calls.size()));
  Require(source.opened == prediction.opened,
          "band files opened in another order or by other names",
          static_cast<long long>(source.opened.size()),
          static_cast<long long>(prediction.opened.size()));
  for (int b = 0; b < kBandCount; ++b) {
    Require(report.bands[b].end == prediction.bands[b].end, "a band ends for another reason", b + 1,
            static_cast<long long>(report.bands[b].end));
    const BandReport& got = report.bands[b];
    const BandReport& want = prediction.bands[b];
    Require(got.delivered == want.delivered, "a band reports another number of records", b + 1,
            got.delivered);
    Require(got.endRecord == want.endRecord && got.endOffset == want.endOffset,
            "a band reports another place of its end", got.endRecord,
            static_cast<long long>(got.endOffset));
    Require(got.found == want.found && got.expected == want.expected,
            "a band reports other values of the check that ended it", got.found, got.expected);
    Require(got.fileSize == want.fileSize && got.consumed == want.consumed,
            "a band reports another file size or another count of bytes delivered",
            static_cast<long long>(got.fileSize), static_cast<long long>(got.consumed));
  }
  Require(report.registered == prediction.registered && report.refused == prediction.refused,
          "the registration outcome differs", report.registered, report.refused);
  Require(outputName.view() == ExpectedOutputName(plan, prediction.registered),
          "OutputName differs from the host's reply");
  CheckArraysBounded();
}

} // namespace
} // namespace pyx

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pyx;
  if (size < input::kFiles) return 0;
  const Plan plan = Decode(data, size);
  const Prediction prediction = Predict(plan);

  PYX_HOST host;
  Require(BindHost(host, {.putSamples = &HostPutSamples,
                          .registerSeries = &HostRegisterSeries,
                          .markSegment = &HostMarkSegment}) == 0,
          "the host table is refused");

  SampleArrays arrays;
  ReadAheadBuffer readAhead;
  readAhead.SetCapacity(plan.capacity);
  Registration registration;
  std::uint8_t header[2048] = {};
  FixedText outputName(kNameReplyBytes);
  g_host = HostState{};
  g_host.plan = &plan;
  g_host.prediction = &prediction;
  g_host.arrays = &arrays;
  g_host.header = header;
  g_host.inputSize = size;

  RunRecording(plan, prediction, host, arrays, readAhead, registration, header, outputName);
  if (!plan.twice) return 0;
  // The next recording starts as the converter starts it: output name blank, RawBlock released,
  // SampleBlock and the reply buffer kept.
  Blank(outputName);
  ReleaseRawBlock(arrays);
  RunRecording(plan, prediction, host, arrays, readAhead, registration, header, outputName);
  return 0;
}
