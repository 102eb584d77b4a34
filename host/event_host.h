// The reference host's procedures: a 19-slot table of C-convention procedures that print every
// call they receive (docs/host-events.md), answer as the options say, and can sum up what a
// recording delivered. One EventHost is active at a time: the procedures are plain functions, as
// a real host's are, and find it through a single pointer.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "contract/import_request.h"

namespace pyx::host {

enum class ReplyMode {
  kName,       // writes the reply name and a NUL
  kNone,       // writes nothing into the reply buffer
  kNoNul,      // fills all 512 bytes with letters, no NUL
  kLeadingNul, // writes a NUL first, then letters
};

struct HostOptions {
  std::vector<std::int32_t> registerAnswers{0}; // one per registration; the last one repeats
  std::vector<std::int32_t> callbackAnswers{0}; // one per callback; the last one repeats
  ReplyMode replyMode = ReplyMode::kName;
  std::string replyName; // empty: "series-K" for the K-th registration
  std::int32_t finishAnswer = 42;
  bool values = false;             // print every float of a block
  bool headerHex = false;          // print the 2048 header bytes after a registration
  bool summary = false;            // print a report per recording instead of events
  bool bumpUserData = false;       // the callback increments the request's userData
  bool flushLines = false;         // each line goes out at once (for a reader that times them)
  bool touchOnly = false;          // PutSamples only reads the block (benchmarks): no output at all
  std::vector<std::string> events; // print only lines whose first word is one of these (empty: all)
};

class EventHost {
public:
  EventHost(const HostOptions& options, std::FILE* out);
  ~EventHost();

  // The table handed to PYX_Init: 19 procedure addresses, slot k at index k - 1.
  std::vector<void*> Table() const;
  FileImportedCallback Callback() const;

  // The request whose userData the callback may change.
  void SetRequest(ImportRequest* request) { request_ = request; }

  void Print(const std::string& line);
  std::uint64_t samplesTouched() const { return touched_; }

  // Host procedures (called through the table).
  std::int32_t BeginFile();
  std::int32_t PutSamples(const float* samples, std::int32_t channels, std::int32_t scans);
  std::int32_t EndFile();
  std::int32_t FinishImport();
  std::int32_t RegisterSeries(const std::uint8_t* header, char* reply, std::int32_t bands,
                              const double* rates, const char* labels);
  std::int32_t MarkSegment(std::int32_t band, std::int32_t seconds, std::int32_t zero,
                           std::int32_t flag);
  std::int32_t FileImported(std::int32_t index, const char* name, std::uint32_t userData);
  void Unexpected(int slot);

private:
  struct ChannelStats {
    double min = 0, max = 0, sumSquares = 0;
    std::uint64_t count = 0;
  };
  struct BandStats {
    std::uint64_t records = 0, scans = 0, marks = 0, zeroBlocks = 0;
    std::vector<ChannelStats> channels;
  };
  // The four ways of taking a sample block, one per output mode.
  void TouchBlock(std::span<const float> block);
  void AddToSummary(std::span<const float> block, std::int32_t channels, std::int32_t scans);
  void PrintValues(std::span<const float> block, std::int32_t channels, std::int32_t scans);
  void PrintDigest(std::span<const float> block, std::int32_t channels, std::int32_t scans);
  void PrintSummary();

  HostOptions options_;
  std::FILE* out_;
  ImportRequest* request_ = nullptr;
  int registrations_ = 0;
  int callbacks_ = 0;
  int currentBand_ = 0;
  std::uint64_t touched_ = 0;
  std::vector<BandStats> bands_;
  std::vector<std::string> headerReport_;
};

} // namespace pyx::host
