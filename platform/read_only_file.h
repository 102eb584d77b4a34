// Read-only, positional access to an existing regular file named in UTF-8: what the recording
// database is read through. Opening never creates a file, never blocks, and refuses anything that
// is not a regular file (a FIFO, a device, a socket, a directory); nothing can be written
// through it. On Windows the name opens at any length. The band files are read through it too
// (BandFile, band_file.h).
//
// Advisory byte-range locks can be taken through it, as database programs of the system take
// them on the files they share: a lock writes nothing, never waits, and ends with Unlock or
// Close. POSIX systems: open-file-description locks (fcntl F_OFD_SETLK, classic record locks
// where the system has none), which conflict with the record locks of other processes and are
// not lost when another descriptor of the same file closes. Windows: LockFileEx.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pyx {

// How a file will be read, told to the system for its caching: at scattered offsets (a database)
// or front to back (a band file).
enum class ReadPattern { kRandom, kSequential };

enum class RangeLock { kShared, kExclusive };

enum class LockAnswer {
  kHeld,        // the lock is held through this file
  kBusy,        // another holder's lock on the range conflicts with it
  kUnavailable, // the file system takes no locks (some network shares, some media)
};

// What is known of a file without reading it: its size and its last modification, in the
// system's finest unit (nanoseconds since 1970 on POSIX systems, 100 ns since 1601 on Windows);
// equal facts at two moments mean that, as far as the system tells, nothing was written between.
struct FileFacts {
  std::uint64_t size = 0;
  std::int64_t modified = 0;
  bool operator==(const FileFacts&) const = default;
};

class ReadOnlyFile {
public:
  ReadOnlyFile() = default;
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
  ~ReadOnlyFile() { Close(); }

  // False when nothing regular can be opened at `utf8Path`. May throw std::bad_alloc.
  bool Open(const char* utf8Path);
  // The same, for a file that will be read in `pattern`.
  bool Open(const char* utf8Path, ReadPattern pattern);

  // Reads up to `count` bytes at `offset` into `buffer`; `done` receives how many were read,
  // fewer only where the file ends. False on a read error, `done` then holding the bytes read
  // before it.
  bool ReadAt(std::uint64_t offset, void* buffer, std::size_t count, std::size_t& done);

  // Front to back: Read reads up to `count` bytes at the read position into `buffer`, as ReadAt
  // does, and moves the position past them; Seek moves the position to `offset` (false when the
  // system refuses; the position is then unknown). The position starts at 0; a ReadAt may move
  // it. For a file read in order: under Wine a read at an explicit offset takes twice as long
  // (256 KiB: 57 against 28 us).
  bool Read(void* buffer, std::size_t count, std::size_t& done);
  bool Seek(std::uint64_t offset);

  // The file's size now.
  bool Size(std::uint64_t& size) const;
  bool Facts(FileFacts& facts) const;

  // Takes a lock on `length` bytes at `offset` (past the file's end too), without waiting.
  LockAnswer TryLock(std::uint64_t offset, std::uint64_t length, RangeLock kind);
  // Gives back a lock taken on exactly that range.
  void Unlock(std::uint64_t offset, std::uint64_t length);
  // Whether another holder keeps an exclusive lock on the range (on Windows asked by taking a
  // shared lock and giving it back at once); false when the answer cannot be had.
  bool LockedElsewhere(std::uint64_t offset, std::uint64_t length, bool& locked);

  void Close();

private:
#if defined(_WIN32)
  void* handle_ = nullptr;
#else
  int fd_ = -1;
#endif
};

// Whether a regular file lies at `utf8Path` (links followed). Looks at the name's attributes
// only: nothing is opened, so nothing can block. May throw std::bad_alloc.
bool RegularFileExists(const char* utf8Path);

} // namespace pyx
