// The band stage's view of a band file: open an existing file for reading, exact reads, the bytes
// left, close. Production reads files through the platform layer; tests substitute sources that
// fail on chosen calls.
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
  virtual ReadStatus Read(void* buffer, std::size_t count) = 0;
  virtual std::uint64_t Remaining() const = 0;
  virtual void Close() = 0;
};

class FileByteSource final : public ByteSource {
public:
  bool Open(std::string_view narrowPath) override { return file_.Open(narrowPath); }
  ReadStatus Read(void* buffer, std::size_t count) override {
    return file_.ReadExact(buffer, count);
  }
  std::uint64_t Remaining() const override { return file_.Remaining(); }
  void Close() override { file_.Close(); }

private:
  BandFile file_;
};

} // namespace pyx
