// Byte-stream read access to an existing file: open for reading only (never created or
// truncated), reads of an exact byte count, close. The band reader's only view of a band file.
// Built on ReadOnlyFile, so a band file opens as the database does: regular files only, never
// blocking, and under Windows through the wide API, in the long-path form past MAX_PATH.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/read_only_file.h"

namespace pyx {

enum class ReadStatus {
  kOk,    // every requested byte was read
  kEnd,   // the file ended before the first requested byte
  kShort, // the file ended inside the requested bytes
  kError, // the system reported a read error
};

// What a read that may stop early brought in.
struct ReadResult {
  std::size_t bytes = 0; // bytes read into the buffer, all of them valid
  bool error = false;    // the system reported a read error after those bytes
};

class BandFile {
public:
  BandFile() = default;
  BandFile(const BandFile&) = delete;
  BandFile& operator=(const BandFile&) = delete;
  ~BandFile() { Close(); }

  // Opens the file named by `narrowPath` (host encoding, no trailing blanks) for reading front
  // to back. False when it does not exist, is not a regular file or cannot be read.
  bool Open(std::string_view narrowPath);

  // Reads exactly `count` bytes into `buffer`, with as few system calls as the system allows.
  ReadStatus ReadExact(void* buffer, std::size_t count);

  // Reads up to `count` bytes into `buffer`: stops before `count` only at the end of the file or
  // at a read error, and keeps the bytes read before either.
  ReadResult ReadAtMost(void* buffer, std::size_t count);

  // Moves the read position to `offset` bytes from the start of the file, where the next read
  // begins. False when the system refuses; the position is then unknown.
  bool Seek(std::uint64_t offset);

  // The file's size when it was opened.
  std::uint64_t SizeAtOpen() const { return size_; }

  // Bytes between the read position and the end of the file as it was when opened.
  std::uint64_t Remaining() const { return size_ > position_ ? size_ - position_ : 0; }

  void Close();

private:
  ReadOnlyFile file_;
  std::uint64_t size_ = 0;
  std::uint64_t position_ = 0;
};

// The same on every system: a read that may stop early, told apart by where it stopped.
inline ReadStatus BandFile::ReadExact(void* buffer, std::size_t count) {
  const ReadResult r = ReadAtMost(buffer, count);
  if (r.error) return ReadStatus::kError;
  if (r.bytes == count) return ReadStatus::kOk;
  return r.bytes == 0 ? ReadStatus::kEnd : ReadStatus::kShort;
}

} // namespace pyx
