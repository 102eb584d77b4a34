#include "tools/k7/export/formats/mseed_reader.h"

#include <libmseed.h>

#include <cstring>
#include <vector>

#include "platform/read_only_file.h"
#include "tools/k7/run/sample_times.h"

namespace pyx::k7 {

static_assert(HPTMODULUS == kMicrosPerSecond, "libmseed's times count microseconds");

namespace {

// Read in pieces this large, and never parse with less than the longest record libmseed takes in
// front of the parse position unless the file ends: a record is always whole in the buffer.
constexpr std::size_t kPiece = std::size_t{1} << 20;
constexpr std::size_t kLongestRecord = MAXRECLEN;

} // namespace

bool ReadMiniSeedRecords(const std::string& path,
                         const std::function<void(const MiniSeedRecordSpan&)>& visit,
                         std::string& problem) {
  ReadOnlyFile file;
  if (!file.Open(path.c_str(), ReadPattern::kSequential)) {
    problem = "not a regular file that can be read";
    return false;
  }
  std::vector<char> buffer(kPiece + kLongestRecord);
  std::size_t have = 0;     // bytes in the buffer
  std::size_t at = 0;       // where the next record starts in it
  std::uint64_t origin = 0; // the file offset of the buffer's first byte
  bool ended = false;
  MSRecord* msr = nullptr;
  bool whole = true;
  for (;;) {
    if (!ended && have - at < kLongestRecord) {
      std::memmove(buffer.data(), buffer.data() + at, have - at);
      origin += at;
      have -= at;
      at = 0;
      const std::size_t wanted = buffer.size() - have;
      std::size_t done = 0;
      if (!file.Read(buffer.data() + have, wanted, done)) {
        problem = "cannot be read at byte " + std::to_string(origin + have + done);
        whole = false;
        break;
      }
      have += done;
      ended = done < wanted;
    }
    if (at == have) break;
    // Header and blockettes only (no sample decoded); the record's length detected from its
    // Blockette 1000 or the next record's header.
    const int read = msr_parse(buffer.data() + at, static_cast<int>(have - at), &msr, 0, 0, 0);
    if (read != MS_NOERROR || msr->reclen <= 0) {
      problem = "no whole miniSEED record at byte " + std::to_string(origin + at);
      whole = false;
      break;
    }
    MiniSeedRecordSpan span;
    span.codes = {msr->network, msr->station, msr->location, msr->channel};
    span.first = msr->starttime;
    span.last = msr_endtime(msr);
    span.rate = msr->samprate;
    visit(span);
    at += static_cast<std::size_t>(msr->reclen);
  }
  msr_free(&msr);
  return whole;
}

void PrepareMiniSeedReading(std::vector<char> record) {
  ms_loginit([](char*) {}, nullptr, [](char*) {}, nullptr);
  if (record.empty()) return;
  MSRecord* back = nullptr;
  msr_parse(record.data(), static_cast<int>(record.size()), &back, 0, 0, 0);
  msr_free(&back);
}

} // namespace pyx::k7
