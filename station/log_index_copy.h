// The index of a database's write-ahead log, as the program writing the database keeps it in the
// -shm file beside it, read into memory of the reader's own: never mapped, never written, never
// made. With it SQLite reads only the frames of the pages it needs, where without it it reads the
// whole log; and a reader that uses it holds the writer's locks only for its own read, so the
// writer can checkpoint and start its log anew between reads.
//
// The copy is trusted only where it describes the log: its header whole (both copies equal, the
// checksum right), of the log's generation (the same salts and page size), the frame it names as
// the last commit in the log with the checksum it records, no committed frame in the log past that
// one, and every hash slot within its region. The copy is made once, under the lock of a reader
// that this reader takes itself and keeps until it closes, and it never changes after that: SQLite
// reads one committed state through it, and its own checks of the index (which compare it before
// and after taking a reader's lock) always hold. The file being cut short or made anew under the
// copy (a new writer starting the index afresh) is found by the header read again after it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/read_only_file.h"
#include "station/log_format.h"

namespace pyx {

class LogIndexCopy {
public:
  enum class Verdict {
    kUsable,       // the index describes the log to its last commit
    kWriterAtWork, // it does not (yet), and a writer holds the index's write or recovery lock
    kUnusable,     // no index that describes the log, and no writer at work on it
  };

  LogIndexCopy() = default;
  LogIndexCopy(const LogIndexCopy&) = delete;
  LogIndexCopy& operator=(const LogIndexCopy&) = delete;
  ~LogIndexCopy() { Close(); }

  // Opens the -shm file at `indexPath`; false when no regular file lies there. May throw
  // std::bad_alloc.
  bool Open(const char* indexPath);
  bool IsOpen() const { return open_; }
  // Gives back every lock and copy.
  void Close();

  // Reads the index and holds it against the log at `logPath`. `outOfMemory` is set where memory
  // for the copy ran out (the verdict is then kUnusable). May throw std::bad_alloc.
  Verdict Examine(const char* logPath, bool& outOfMemory);

  // The copy of region `region`, read now when it is not held yet; nullptr where memory ran out
  // (`outOfMemory` set) or the index changed in a way a writer never changes it under a reader.
  unsigned char* Region(std::uint32_t region, bool& outOfMemory);

  // Whether a usable copy is held, with the reader's lock that keeps it true (kept until Close).
  bool HoldsSnapshot() const { return snapshotSlot_ >= 0; }

  // The index's locks (log_format.h), one byte each.
  LockAnswer LockShared(int slot);
  void Unlock(int slot);
  bool Holds(int slot) const { return (locks_ & (1u << slot)) != 0; }
  // Whether another holder keeps `slot` exclusively.
  bool HeldExclusivelyElsewhere(int slot);
  // Whether the file system takes locks on the file at all: without them nothing of the index can
  // be relied on.
  bool TakesLocks();

private:
  struct RegionCopy {
    unsigned char bytes[log_format::kRegionBytes];
  };

  bool ReadRegion(std::uint32_t region, bool& outOfMemory);
  // Takes the lock of the reader SQLite would choose, then copies the index under it: from then
  // on no checkpoint copies a frame past the reader's mark into the database, and the log is not
  // started anew, so the copy stays true to the log for as long as the lock is held. SQLite is
  // shown only that reader's mark, so that it reads as that reader. False where no whole copy
  // could be had.
  bool TakeSnapshot(bool& outOfMemory);
  void ReleaseSnapshot();
  // Whether the file's header is whole and of the copy's generation, at its last commit or past
  // it: what a writer's commits make of it, where making the index anew does not.
  bool HeaderUnchanged();
  enum class Look {
    kDescribesLog, // the index describes the log to its last commit
    kBehind,       // it does, but a commit lies in the log past its last
    kNotOfLog,     // it is not whole, or not of the log
  };
  Look LookOnce(const char* logPath, bool& outOfMemory);
  // Whether the file's header differs from the copy's.
  bool MovedSinceCopy();

  ReadOnlyFile file_;
  bool open_ = false;
  std::vector<std::unique_ptr<RegionCopy>> regions_;
  std::uint32_t locks_ = 0;
  int snapshotSlot_ = -1;
};

} // namespace pyx
