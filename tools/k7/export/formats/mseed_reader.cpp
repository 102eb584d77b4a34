#include "tools/k7/export/formats/mseed_reader.h"

#include <libmseed.h>

#include <cstring>
#include <vector>

#include "tools/k7/run/sample_times.h"

namespace pyx::k7 {

static_assert(HPTMODULUS == kMicrosPerSecond, "libmseed's times count microseconds");

namespace {

// Read in pieces this large, and never parse with less than the longest record libmseed takes in
// front of the parse position unless the file ends: a record is always whole in the buffer.
constexpr std::size_t kPiece = std::size_t{1} << 20;
constexpr std::size_t kLongestRecord = MAXRECLEN;

} // namespace

MiniSeedRecordReader::~MiniSeedRecordReader() {
  msr_free(&msr_);
}

bool MiniSeedRecordReader::Open(const std::string& path) {
  if (!file_.Open(path.c_str(), ReadPattern::kSequential)) {
    problem_ = "not a regular file that can be read";
    return false;
  }
  buffer_.resize(kPiece + kLongestRecord);
  return true;
}

bool MiniSeedRecordReader::Next() {
  if (!problem_.empty() || buffer_.empty()) return false;
  at_ += length_;
  length_ = 0;
  if (!ended_ && have_ - at_ < kLongestRecord) {
    std::memmove(buffer_.data(), buffer_.data() + at_, have_ - at_);
    origin_ += at_;
    have_ -= at_;
    at_ = 0;
    const std::size_t wanted = buffer_.size() - have_;
    std::size_t done = 0;
    if (!file_.Read(buffer_.data() + have_, wanted, done)) {
      problem_ = "cannot be read at byte " + std::to_string(origin_ + have_ + done);
      return false;
    }
    have_ += done;
    ended_ = done < wanted;
  }
  if (at_ == have_) return false;
  // Header and blockettes only (no sample decoded); the record's length detected from its
  // Blockette 1000 or the next record's header.
  const int read = msr_parse(buffer_.data() + at_, static_cast<int>(have_ - at_), &msr_, 0, 0, 0);
  if (read != MS_NOERROR || msr_->reclen <= 0 ||
      static_cast<std::size_t>(msr_->reclen) > have_ - at_) {
    problem_ = "no whole miniSEED record at byte " + std::to_string(origin_ + at_);
    return false;
  }
  span_.codes = {msr_->network, msr_->station, msr_->location, msr_->channel};
  span_.first = msr_->starttime;
  span_.last = msr_endtime(msr_);
  span_.rate = msr_->samprate;
  length_ = static_cast<std::size_t>(msr_->reclen);
  return true;
}

void PrepareMiniSeedReading(std::vector<char> record) {
  ms_loginit([](char*) {}, nullptr, [](char*) {}, nullptr);
  if (record.empty()) return;
  MSRecord* back = nullptr;
  msr_parse(record.data(), static_cast<int>(record.size()), &back, 0, 0, 0);
  msr_free(&back);
}

} // namespace pyx::k7
