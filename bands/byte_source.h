// The band stage's view of a band file: open an existing file for reading, its size when opened,
// reads that stop early only at the end of the file or at a read error, a move of the read
// position, close. Production reads files through the platform layer; tests substitute sources
// that fail on chosen bytes or calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/band_file.h"

namespace pyx {

class ByteSource {
public:
  virtual ~ByteSource() = default;
  virtual bool Open(std::string_view narrowPath) = 0;
  // The file's size when it was opened.
  virtual std::uint64_t Size() const = 0;
  // Up to `count` bytes from the read position; fewer only at the end of the file or at a read
  // error, and the bytes before either are kept.
  virtual ReadResult Read(void* buffer, std::size_t count) = 0;
  // Moves the read position to `offset`; false when that fails.
  virtual bool Seek(std::uint64_t offset) = 0;
  virtual void Close() = 0;
};

class FileByteSource final : public ByteSource {
public:
  bool Open(std::string_view narrowPath) override { return file_.Open(narrowPath); }
  std::uint64_t Size() const override { return file_.SizeAtOpen(); }
  ReadResult Read(void* buffer, std::size_t count) override {
    return file_.ReadAtMost(buffer, count);
  }
  bool Seek(std::uint64_t offset) override { return file_.Seek(offset); }
  void Close() override { file_.Close(); }

private:
  BandFile file_;
};

} // namespace pyx
