/*
 * Acts as the host side of an import: it supplies a table of plain function pointers, and each
 * call through them is forwarded to the one active EventHost. Depending on the options, a call
 * becomes a printed event line, is folded into per-band statistics, or has its samples merely
 * read. For the statistics, BeginFile clears the state, RegisterSeries and MarkSegment choose the
 * current band, PutSamples adds to that band, and EndFile prints the result. Replies and answer
 * codes come from the options too, so refusals and odd reply texts can be produced at will.
 */
#include "host/event_host.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "contract/host_table.h"
#include "host/event_format.h"
#include "host/header_view.h"
#include "platform/calling_convention.h"

namespace pyx::host {

namespace {

// The table's procedures carry no context argument, so they find their object here. It is
// dereferenced without a check: an EventHost must be alive whenever the table or the callback is
// used.
EventHost* g_active = nullptr;

std::int32_t PYX_CDECL BeginFileProc() {
  return g_active->BeginFile();
}
std::int32_t PYX_CDECL PutSamplesProc(const float* s, std::int32_t c, std::int32_t n) {
  return g_active->PutSamples(s, c, n);
}
std::int32_t PYX_CDECL EndFileProc() {
  return g_active->EndFile();
}
std::int32_t PYX_CDECL FinishImportProc() {
  return g_active->FinishImport();
}
std::int32_t PYX_CDECL RegisterSeriesProc(const std::uint8_t* h, char* r, std::int32_t b,
                                          const double* rates, const char* labels) {
  return g_active->RegisterSeries(h, r, b, rates, labels);
}
std::int32_t PYX_CDECL MarkSegmentProc(std::int32_t b, std::int32_t t, std::int32_t z,
                                       std::int32_t f) {
  return g_active->MarkSegment(b, t, z, f);
}
std::int32_t PYX_CDECL FileImportedProc(std::int32_t i, const char* n, std::uint32_t u) {
  return g_active->FileImported(i, n, u);
}
// One instantiation per slot, so the function that gets called already knows its slot number K.
template <int K> std::int32_t PYX_CDECL UnexpectedProc() {
  g_active->Unexpected(K);
  return 0;
}

// Expands 0, 1, 2... into procedures for slots 1, 2, 3...
template <std::size_t... K> std::vector<void*> UnexpectedTable(std::index_sequence<K...>) {
  return {reinterpret_cast<void*>(&UnexpectedProc<static_cast<int>(K) + 1>)...};
}

// The answer for the nth call, counted from 0. The last one repeats: with answers {0, 5}, calls 0,
// 1 and 2 get 0, 5 and 5. An empty list answers 0.
std::int32_t Answer(const std::vector<std::int32_t>& answers, int nth) {
  if (answers.empty()) return 0;
  return answers[std::min<std::size_t>(static_cast<std::size_t>(nth), answers.size() - 1)];
}

// Serves both as the size of the reply buffer that RegisterSeries fills and as the fixed width of
// the name FileImported receives.
constexpr std::size_t kReplyBytes = 512;

} // namespace

// The newest host takes over the procedures from an earlier one.
EventHost::EventHost(const HostOptions& options, std::FILE* out) : options_(options), out_(out) {
  g_active = this;
}

// Clears the pointer only if it is still this object's, so destroying an older host does not
// disconnect a newer one.
EventHost::~EventHost() {
  if (g_active == this) g_active = nullptr;
}

std::vector<void*> EventHost::Table() const {
  // Every slot starts as a reporter of unexpected calls; the procedures named below are then
  // placed over their own slots.
  std::vector<void*> table = UnexpectedTable(std::make_index_sequence<kHostSlotCount>());
  PlaceProcedures(std::span<void*, kHostSlotCount>(table.data(), kHostSlotCount),
                  {.beginFile = &BeginFileProc,
                   .putSamples = &PutSamplesProc,
                   .endFile = &EndFileProc,
                   .finishImport = &FinishImportProc,
                   .registerSeries = &RegisterSeriesProc,
                   .markSegment = &MarkSegmentProc});
  return table;
}

FileImportedCallback EventHost::Callback() const {
  return &FileImportedProc;
}

void EventHost::Print(const std::string& line) {
  if (options_.touchOnly) return;
  if (!options_.events.empty()) {
    const std::size_t start = line.find_first_not_of(' ');
    // The event filter compares the first word after the indent, so a "  header ..." line is
    // matched by "header". For a one-word line find gives npos, and substr cuts the oversized
    // length at the line's end.
    const std::string word = line.substr(start, line.find(' ', start) - start);
    if (std::find(options_.events.begin(), options_.events.end(), word) == options_.events.end())
      return;
  }
  std::fwrite(line.data(), 1, line.size(), out_);
  std::fputc('\n', out_);
  if (options_.flushLines) std::fflush(out_);
}

std::int32_t EventHost::BeginFile() {
  bands_.assign(5, BandStats{});
  headerReport_.clear();
  // Band 0 means none yet: AddToSummary drops blocks until a registration or a mark selects a
  // band.
  currentBand_ = 0;
  if (!options_.summary) Print(std::string(kBeginFileLine));
  return 0;
}

std::int32_t EventHost::PutSamples(const float* samples, std::int32_t channels,
                                   std::int32_t scans) {
  // Extents of zero or less give an empty block; a negative count must not be cast into a huge
  // size.
  const std::size_t count = channels > 0 && scans > 0 ? static_cast<std::size_t>(channels) *
                                                            static_cast<std::size_t>(scans)
                                                      : 0;
  const std::span<const float> block(samples, count);
  if (options_.touchOnly)
    TouchBlock(block);
  else if (options_.summary)
    AddToSummary(block, channels, scans);
  else if (options_.values)
    PrintValues(block, channels, scans);
  else
    PrintDigest(block, channels, scans);
  return 0;
}

// Reads the whole block, as a host that copies it would, and prints nothing (benchmarks).
void EventHost::TouchBlock(std::span<const float> block) {
  std::uint32_t acc = 0;
  for (const float& v : block) {
    std::uint32_t w;
    std::memcpy(&w, &v, 4);
    acc ^= w;
  }
  // Adding a bit that depends on every sample keeps the compiler from dropping the reading loop.
  touched_ += block.size() + (acc & 1);
}

// Counts the block into the current band's report: records, scans, the zero block of a missing
// band file, and each channel's range and sum of squares.
void EventHost::AddToSummary(std::span<const float> block, std::int32_t channels,
                             std::int32_t scans) {
  if (currentBand_ < 1 || currentBand_ > 5) return;
  BandStats& b = bands_[currentBand_ - 1];
  const bool zero =
      scans == 2 && std::all_of(block.begin(), block.end(), [](float v) { return v == 0.0f; });
  // Must run before records is incremented: only the band's first block, after exactly one mark,
  // can stand for a missing file.
  if (b.records == 0 && b.marks == 1 && zero) ++b.zeroBlocks;
  ++b.records;
  b.scans += scans > 0 ? static_cast<std::uint64_t>(scans) : 0;
  if (b.channels.size() < static_cast<std::size_t>(std::max(channels, 0)))
    b.channels.resize(channels);
  for (std::size_t i = 0; i < block.size(); ++i) {
    // Samples are interleaved scan by scan: with 4 channels, sample 6 belongs to channel index 2
    // of the second scan. A non-empty block implies channels > 0, so the remainder is defined.
    ChannelStats& c = b.channels[i % static_cast<std::size_t>(channels)];
    const double v = block[i];
    // The first sample seeds both limits, otherwise the initial values would take part in the
    // range.
    if (c.count == 0 || v < c.min) c.min = v;
    if (c.count == 0 || v > c.max) c.max = v;
    c.sumSquares += v * v;
    ++c.count;
  }
}

void EventHost::PrintValues(std::span<const float> block, std::int32_t channels,
                            std::int32_t scans) {
  Print(PutSamplesLine(channels, scans));
  Print(ValuesLine(block));
}

void EventHost::PrintDigest(std::span<const float> block, std::int32_t channels,
                            std::int32_t scans) {
  Fnv1a64 digest;
  // The digest covers the raw float bytes, so +0.0 and -0.0 give different digests.
  digest.Add(block.data(), block.size_bytes());
  Print(PutSamplesLine(channels, scans, digest));
}

std::int32_t EventHost::EndFile() {
  if (options_.summary) {
    PrintSummary();
    return 0;
  }
  Print(std::string(kEndFileLine));
  return 0;
}

std::int32_t EventHost::FinishImport() {
  if (!options_.summary) Print("FinishImport -> " + std::to_string(options_.finishAnswer));
  return options_.finishAnswer;
}

std::int32_t EventHost::RegisterSeries(const std::uint8_t* header, char* reply, std::int32_t bands,
                                       const double* rates, const char* labels) {
  // Refused registrations advance the counter too, which also numbers the default reply names from
  // "series-1".
  const std::int32_t answer = Answer(options_.registerAnswers, registrations_++);
  const HeaderView h(header);
  // Bounds what is read from the caller's arrays, while the printed band count stays as received.
  // For 3 bands, 3 rates and 12 label bytes are read.
  const auto shown = static_cast<std::size_t>(std::clamp(bands, 0, 5));
  const std::span<const double> shownRates(rates, shown);
  const std::string_view shownLabels(labels, shown * 4);
  if (options_.summary) {
    headerReport_ = h.Describe();
    headerReport_.push_back("Bands: " + std::to_string(bands) + " rates " + RatesText(shownRates) +
                            " labels \"" + Escaped(shownLabels) + "\"" +
                            (answer ? " (refused)" : ""));
    // Blocks after the registration count towards band 1 until MarkSegment selects another.
    currentBand_ = 1;
  } else {
    const std::string line = h.LineText();
    Print(RegisterSeriesLine({h.NumChannels(), h.StartTime(), h.StationNumber(), line, bands,
                              shownRates, shownLabels, answer}));
    if (options_.headerHex) Print(HeaderHexLine({header, HeaderView::kBytes}));
  }
  // A refusal leaves the reply buffer untouched.
  if (answer != 0) return answer;
  switch (options_.replyMode) {
  case ReplyMode::kName: {
    const std::string name = options_.replyName.empty() ? "series-" + std::to_string(registrations_)
                                                        : options_.replyName;
    // Cuts the name to 511 bytes so that the NUL still fits.
    const std::size_t n = std::min(name.size(), kReplyBytes - 1);
    std::memcpy(reply, name.data(), n);
    reply[n] = '\0';
    break;
  }
  case ReplyMode::kNone:
    break;
  case ReplyMode::kNoNul:
    // Fills the whole buffer with letters and no terminator, so the reader has to stop at the
    // buffer's width.
    for (std::size_t i = 0; i < kReplyBytes; ++i)
      reply[i] = static_cast<char>('A' + i % 26);
    break;
  case ReplyMode::kLeadingNul:
    // An empty C string followed by letters, which tells a reader that stops at the NUL from one
    // that takes the full width.
    reply[0] = '\0';
    for (std::size_t i = 1; i < kReplyBytes; ++i)
      reply[i] = static_cast<char>('a' + i % 26);
    break;
  }
  return 0;
}

std::int32_t EventHost::MarkSegment(std::int32_t band, std::int32_t seconds, std::int32_t zero,
                                    std::int32_t flag) {
  if (options_.summary) {
    if (band >= 1 && band <= 5) {
      currentBand_ = band;
      ++bands_[band - 1].marks;
    }
    return 0;
  }
  Print(MarkSegmentLine(band, seconds, zero, flag));
  return 0;
}

std::int32_t EventHost::FileImported(std::int32_t index, const char* name, std::uint32_t userData) {
  const std::int32_t answer = Answer(options_.callbackAnswers, callbacks_++);
  // The name is blank-padded to full width, not NUL-terminated, so its length is found from the
  // end; an all-blank name gives 0.
  std::size_t n = kReplyBytes;
  while (n > 0 && name[n - 1] == ' ')
    --n;
  const std::string_view shown(name, n);
  if (options_.summary)
    Print("Series name: \"" + Escaped(shown) + "\" (file " + std::to_string(index) + ")");
  else
    Print(CallbackLine(index, shown, userData, answer));
  // Comes after the line is printed, so that line shows the value as received.
  if (options_.bumpUserData && request_ != nullptr) ++request_->userData;
  return answer;
}

void EventHost::Unexpected(int slot) {
  Print("UnexpectedSlot " + std::to_string(slot));
}

void EventHost::PrintSummary() {
  static const char* const kRates[5] = {"15 Hz", "150 Hz", "2400 Hz", "24 kHz", "192 kHz"};
  if (headerReport_.empty()) Print("Recording not registered by the plug-in");
  for (const std::string& line : headerReport_)
    Print(line);
  for (int b = 0; b < 5; ++b) {
    const BandStats& s = bands_[b];
    std::string line = "Band " + std::to_string(b + 1) + " (" + kRates[b] + "): records " +
                       std::to_string(s.records) + ", scans " + std::to_string(s.scans) +
                       ", segment marks " + std::to_string(s.marks);
    if (s.zeroBlocks) line += ", band file missing (zero block)";
    Print(line);
    // The block of a missing band holds only zeros, so its channel ranges would say nothing.
    if (s.zeroBlocks) continue;
    for (std::size_t c = 0; c < s.channels.size(); ++c) {
      const ChannelStats& cs = s.channels[c];
      // Root of the mean square: samples 3 and -4 give sqrt(25 / 2), printed as 3.5355. A channel
      // without samples gives 0 instead of dividing by zero.
      const double rms = cs.count ? std::sqrt(cs.sumSquares / static_cast<double>(cs.count)) : 0.0;
      Print("  channel " + std::to_string(c + 1) + ": min " + Fixed(cs.min, 4) + "  max " +
            Fixed(cs.max, 4) + "  rms " + Fixed(rms, 4));
    }
  }
}

} // namespace pyx::host
