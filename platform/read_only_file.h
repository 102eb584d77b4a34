// Read-only, positional access to an existing regular file named in UTF-8: what the recording
// database is read through. Opening never creates a file, never blocks, and refuses anything that
// is not a regular file (a FIFO, a device, a socket, a directory); nothing can be written
// through it. On Windows the name opens at any length. The band files are read through it too
// (BandFile, band_file.h).
#pragma once

#include <cstddef>
#include <cstdint>

namespace pyx {

// How a file will be read, told to the system for its caching: at scattered offsets (a database)
// or front to back (a band file).
enum class ReadPattern { kRandom, kSequential };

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
