#include "station/log_index_copy.h"

#include <cstring>
#include <new>

namespace pyx {

namespace lf = log_format;

namespace {

// A header caught in the middle of a writer's change is read again, a few times: a writer
// changes it in microseconds.
constexpr int kHeaderReads = 8;
// Looks at an index that moves on while it is looked at (a writer's commits).
constexpr int kLooks = 4;

// Reads `count` bytes at `offset`, zeros past the file's end; false on a read error.
bool ReadZeroFilled(ReadOnlyFile& file, std::uint64_t offset, unsigned char* out,
                    std::size_t count) {
  std::size_t done = 0;
  if (!file.ReadAt(offset, out, count, done)) return false;
  if (done < count) std::memset(out + done, 0, count - done);
  return true;
}

} // namespace

bool LogIndexCopy::Open(const char* indexPath) {
  Close();
  open_ = file_.Open(indexPath);
  return open_;
}

void LogIndexCopy::Close() {
  snapshotSlot_ = -1;
  for (int slot = 0; slot <= lf::kIndexLockCount; ++slot) {
    if (Holds(slot)) Unlock(slot);
  }
  locks_ = 0;
  regions_.clear();
  file_.Close();
  open_ = false;
}

LockAnswer LogIndexCopy::LockShared(int slot) {
  if (Holds(slot)) return LockAnswer::kHeld;
  const LockAnswer answer =
      file_.TryLock(lf::kIndexLockBase + static_cast<std::uint64_t>(slot), 1, RangeLock::kShared);
  if (answer == LockAnswer::kHeld) locks_ |= 1u << slot;
  return answer;
}

void LogIndexCopy::Unlock(int slot) {
  if (!Holds(slot)) return;
  file_.Unlock(lf::kIndexLockBase + static_cast<std::uint64_t>(slot), 1);
  locks_ &= ~(1u << slot);
}

bool LogIndexCopy::HeldExclusivelyElsewhere(int slot) {
  bool locked = false;
  return file_.LockedElsewhere(lf::kIndexLockBase + static_cast<std::uint64_t>(slot), 1, locked) &&
         locked;
}

bool LogIndexCopy::TakesLocks() {
  bool locked = false;
  return file_.LockedElsewhere(lf::kIndexLockBase + lf::kDatabaseReaderLock, 1, locked);
}

bool LogIndexCopy::ReadRegion(std::uint32_t region, bool& outOfMemory) {
  if (regions_.size() <= region) {
    try {
      regions_.resize(region + 1);
    } catch (const std::bad_alloc&) {
      outOfMemory = true;
      return false;
    }
  }
  if (!regions_[region]) {
    regions_[region].reset(new (std::nothrow) RegionCopy);
    if (!regions_[region]) {
      outOfMemory = true;
      return false;
    }
  }
  unsigned char* bytes = regions_[region]->bytes;
  if (!ReadZeroFilled(file_, std::uint64_t{region} * lf::kRegionBytes, bytes, lf::kRegionBytes)) {
    return false;
  }
  return lf::HashTableInRange(bytes, region);
}

bool LogIndexCopy::HeaderUnchanged() {
  unsigned char now[2 * lf::kIndexHeaderBytes] = {};
  if (!ReadZeroFilled(file_, 0, now, sizeof now)) return false;
  lf::IndexHeader was;
  lf::IndexHeader is;
  return lf::ReadIndexHeader(regions_[0]->bytes, was) && lf::ReadIndexHeader(now, is) &&
         std::memcmp(was.salts, is.salts, sizeof was.salts) == 0 &&
         is.lastCommitFrame >= was.lastCommitFrame;
}

namespace {

// The readers' marks (log_format.h): mark i belongs to the reader's slot 3 + i.
constexpr std::size_t kReadMarksAt = 100;
constexpr std::uint32_t kMarkNotUsed = 0xffffffff;

std::uint32_t Mark(const unsigned char* prefix, int reader) {
  std::uint32_t mark = 0;
  std::memcpy(&mark, prefix + kReadMarksAt + 4 * static_cast<std::size_t>(reader), sizeof mark);
  return mark;
}

void SetMark(unsigned char* prefix, int reader, std::uint32_t mark) {
  std::memcpy(prefix + kReadMarksAt + 4 * static_cast<std::size_t>(reader), &mark, sizeof mark);
}

std::uint32_t Backfill(const unsigned char* prefix) {
  std::uint32_t frames = 0;
  std::memcpy(&frames, prefix + lf::kBackfillAt, sizeof frames);
  return frames;
}

// The reader (1 to 4) whose mark is the latest within the last commit, as SQLite would choose
// it; 0, the reader of the database's own pages, where none is.
int ChooseReader(const unsigned char* prefix, std::uint32_t lastCommit) {
  int chosen = 0;
  std::uint32_t best = 0;
  for (int reader = 1; reader < lf::kReaders; ++reader) {
    const std::uint32_t mark = Mark(prefix, reader);
    if (mark <= lastCommit && mark >= best) {
      best = mark;
      chosen = reader;
    }
  }
  return chosen;
}

} // namespace

void LogIndexCopy::ReleaseSnapshot() {
  if (snapshotSlot_ >= 0) Unlock(snapshotSlot_);
  snapshotSlot_ = -1;
}

bool LogIndexCopy::TakeSnapshot(bool& outOfMemory) {
  ReleaseSnapshot();
  for (int read = 0; read < kHeaderReads; ++read) {
    unsigned char live[lf::kIndexPrefixBytes] = {};
    lf::IndexHeader header;
    if (!ReadZeroFilled(file_, 0, live, sizeof live)) return false;
    if (!lf::ReadIndexHeader(live, header)) continue; // caught mid-change
    const int reader = ChooseReader(live, header.lastCommitFrame);
    const int slot = lf::kDatabaseReaderLock + reader;
    const LockAnswer answer = LockShared(slot);
    if (answer == LockAnswer::kUnavailable) return false;
    if (answer == LockAnswer::kBusy) continue; // its mark is being moved
    snapshotSlot_ = slot;

    // Under the lock: the copy, whole, of one generation, at or past what chose the reader.
    if (!ReadRegion(0, outOfMemory) || !lf::ReadIndexHeader(regions_[0]->bytes, header)) {
      ReleaseSnapshot();
      if (outOfMemory) return false;
      continue;
    }
    const std::uint32_t last = header.lastCommitFrame;
    bool whole = true;
    for (std::uint32_t region = 1; whole && last > 0 && region <= lf::RegionOfFrame(last);
         ++region) {
      whole = ReadRegion(region, outOfMemory);
    }
    unsigned char* prefix = regions_[0]->bytes;
    const std::uint32_t backfill = Backfill(prefix);
    if (!whole || !HeaderUnchanged() || backfill > last ||
        (reader > 0 && Mark(prefix, reader) > last)) {
      ReleaseSnapshot();
      if (outOfMemory) return false;
      continue;
    }
    // SQLite is shown only the mark of the reader held, so that it takes that reader; where the
    // reader of the database's own pages is held and the log has frames it needs, a mark of the
    // last commit stands in for one, the held lock keeping every checkpoint out.
    for (int other = 0; other < lf::kReaders; ++other) {
      if (other != reader) SetMark(prefix, other, kMarkNotUsed);
    }
    if (reader == 0 && backfill != last) SetMark(prefix, 1, last);
    return true;
  }
  return false;
}

unsigned char* LogIndexCopy::Region(std::uint32_t region, bool& outOfMemory) {
  if (region < regions_.size() && regions_[region]) return regions_[region]->bytes;
  if (regions_.empty() || !regions_[0] || snapshotSlot_ < 0) return nullptr;
  if (!ReadRegion(region, outOfMemory) || !HeaderUnchanged()) return nullptr;
  return regions_[region]->bytes;
}

bool LogIndexCopy::MovedSinceCopy() {
  unsigned char now[lf::kIndexHeaderBytes] = {};
  return !ReadZeroFilled(file_, 0, now, sizeof now) ||
         std::memcmp(now, regions_[0]->bytes, sizeof now) != 0;
}

LogIndexCopy::Verdict LogIndexCopy::Examine(const char* logPath, bool& outOfMemory) {
  // A commit the index does not have is one a writer is making (it holds the writer's lock until
  // the index has it, and readers see the database without it until then), or one its writer
  // stopped before giving the index: then only a read of the whole log has it. Whatever is found
  // while the index moves on under the look is looked at again.
  for (int look = 0; look < kLooks; ++look) {
    const Look found = LookOnce(logPath, outOfMemory);
    if (outOfMemory) {
      ReleaseSnapshot();
      return Verdict::kUnusable;
    }
    if (found == Look::kDescribesLog) return Verdict::kUsable;
    if (found == Look::kBehind && HeldExclusivelyElsewhere(lf::kWriterLock)) {
      return Verdict::kUsable;
    }
    if (found == Look::kNotOfLog && (HeldExclusivelyElsewhere(lf::kWriterLock) ||
                                     HeldExclusivelyElsewhere(lf::kRecoveryLock))) {
      ReleaseSnapshot();
      return Verdict::kWriterAtWork;
    }
    const bool moved = !regions_.empty() && regions_[0] && MovedSinceCopy();
    ReleaseSnapshot();
    if (!moved) return Verdict::kUnusable;
  }
  return Verdict::kWriterAtWork;
}

LogIndexCopy::Look LogIndexCopy::LookOnce(const char* logPath, bool& outOfMemory) {
  if (!TakeSnapshot(outOfMemory)) return Look::kNotOfLog;
  lf::IndexHeader index;
  if (!lf::ReadIndexHeader(regions_[0]->bytes, index)) return Look::kNotOfLog;
  const std::uint32_t last = index.lastCommitFrame;
  std::uint64_t indexSize = 0;
  const std::uint64_t needed =
      last == 0 ? lf::kIndexPrefixBytes
                : (std::uint64_t{lf::RegionOfFrame(last)} + 1) * lf::kRegionBytes;
  if (!file_.Size(indexSize) || indexSize < needed) return Look::kNotOfLog;

  ReadOnlyFile log;
  if (!log.Open(logPath, ReadPattern::kRandom)) {
    return last == 0 ? Look::kDescribesLog : Look::kNotOfLog;
  }
  unsigned char bytes[lf::kLogHeaderBytes] = {};
  std::size_t done = 0;
  lf::LogHeader header;
  const bool sameLog = log.ReadAt(0, bytes, sizeof bytes, done) && done == sizeof bytes &&
                       lf::ReadLogHeader(bytes, header) && header.pageSize == index.pageSize &&
                       std::memcmp(header.salts, index.salts, sizeof header.salts) == 0;
  std::uint32_t chain[2] = {header.checksum[0], header.checksum[1]};
  if (last == 0) {
    // Nothing of the log is read; only frames of this generation could add to it.
    if (!sameLog) return Look::kDescribesLog;
  } else {
    unsigned char frame[lf::kFrameHeaderBytes] = {};
    if (!sameLog || !log.ReadAt(lf::FrameOffset(last, index.pageSize), frame, sizeof frame, done) ||
        done != sizeof frame || lf::BigEndian32(frame) == 0 ||
        std::memcmp(frame + 8, index.salts, sizeof index.salts) != 0 ||
        lf::BigEndian32(frame + 16) != index.frameChecksum[0] ||
        lf::BigEndian32(frame + 20) != index.frameChecksum[1]) {
      return Look::kNotOfLog;
    }
    chain[0] = index.frameChecksum[0];
    chain[1] = index.frameChecksum[1];
  }

  // Frames past the last commit that a writer wrote whole, up to one that ends a transaction.
  std::vector<unsigned char> frame;
  try {
    frame.resize(lf::kFrameHeaderBytes + index.pageSize);
  } catch (const std::bad_alloc&) {
    outOfMemory = true;
    return Look::kNotOfLog;
  }
  for (std::uint32_t next = last + 1; next != 0; ++next) {
    if (!log.ReadAt(lf::FrameOffset(next, index.pageSize), frame.data(), frame.size(), done) ||
        done != frame.size() || lf::BigEndian32(frame.data()) == 0 ||
        std::memcmp(frame.data() + 8, index.salts, sizeof index.salts) != 0) {
      break;
    }
    std::uint32_t sum[2] = {chain[0], chain[1]};
    lf::AddToChecksum(header.bigEndianChecksums, frame.data(), 8, sum);
    lf::AddToChecksum(header.bigEndianChecksums, frame.data() + lf::kFrameHeaderBytes,
                      index.pageSize, sum);
    if (sum[0] != lf::BigEndian32(frame.data() + 16) ||
        sum[1] != lf::BigEndian32(frame.data() + 20)) {
      break;
    }
    if (lf::BigEndian32(frame.data() + 4) != 0) return Look::kBehind;
    chain[0] = sum[0];
    chain[1] = sum[1];
  }
  return Look::kDescribesLog;
}

} // namespace pyx
