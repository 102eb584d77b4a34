// Band files held in memory for the band stage's tests and fuzz targets: read through the same
// interface as files on disk, with faults injected at chosen bytes or read calls, and a record of
// how the stage used the source.
//
// Faults:
//   - an unreadable byte: every read whose range covers it fails, as a bad sector does; the read
//     either fails at once or first hands over the bytes before it (a system read that stops at
//     the bad sector, then fails on the next call);
//   - the Nth read call with a non-zero count fails once, handing over nothing;
//   - moves of the read position fail.
// After a failed read the position is lost: it goes back to the start of the file, so a reader
// that goes on without moving it reads the wrong bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "bands/byte_source.h"

namespace pyx::test {

struct UnreadableByte {
  std::string file;     // the name as the stage opens it
  std::uint64_t offset; // from the start of the file
  bool bytesBefore;     // the failing read hands over the bytes before this one first
};

class MemoryByteSource final : public ByteSource {
public:
  // By the name the stage opens. A test may change an open file's bytes (from a host procedure,
  // say): the source then reads what the file holds by then, as a file on disk would.
  std::map<std::string, std::string> files;
  std::vector<UnreadableByte> unreadable;
  int failingCall = 0; // the Nth read call with a non-zero count fails (0: none)
  bool seeksFail = false;

  // What the stage did.
  std::vector<std::string> opened; // every name it tried, in order
  int readCalls = 0;               // read calls with a non-zero count
  int seeks = 0;
  std::vector<std::string> misuse; // calls the source's state did not allow, in words

  bool IsOpen() const { return file_ != nullptr; }

  bool Open(std::string_view narrowPath) override;
  std::uint64_t Size() const override;
  ReadResult Read(void* buffer, std::size_t count) override;
  bool Seek(std::uint64_t offset) override;
  void Close() override;

private:
  const std::string* file_ = nullptr;
  std::string name_;
  std::uint64_t size_ = 0;
  std::uint64_t position_ = 0;
};

} // namespace pyx::test
