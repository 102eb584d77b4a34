/*
 * Serves reads from strings in a map, through a pointer to the open entry and a position that Open
 * zeroes, Seek sets and Read advances. Calls made out of turn, Size aside, are noted in misuse.
 */
#include "tests/support/memory_byte_source.h"

#include <algorithm>
#include <cstring>

namespace pyx::test {

bool MemoryByteSource::Open(std::string_view narrowPath) {
  if (file_ != nullptr) misuse.push_back("open while " + name_ + " is open");
  opened.emplace_back(narrowPath);
  const auto it = files.find(std::string(narrowPath));
  if (it == files.end()) return false;
  file_ = &it->second;
  name_ = it->first;
  // Size() keeps this length even if the bytes change later; Read measures the string afresh.
  size_ = file_->size();
  position_ = 0;
  return true;
}

std::uint64_t MemoryByteSource::Size() const {
  if (file_ == nullptr) return 0;
  return size_;
}

ReadResult MemoryByteSource::Read(void* buffer, std::size_t count) {
  ReadResult r;
  if (file_ == nullptr) {
    misuse.push_back("read without an open file");
    r.error = true;
    return r;
  }
  if (buffer == nullptr && count > 0) misuse.push_back("read into a null buffer");
  if (count == 0) return r;
  ++readCalls;
  const std::uint64_t length = file_->size();
  // A position past the end, as after a shrink, gives zero bytes without an error.
  const std::uint64_t begin = std::min(position_, length);
  std::uint64_t end = std::min<std::uint64_t>(begin + count, length);
  bool fails = readCalls == failingCall;
  bool handOver = false;
  // Each hit shortens the range, so the lowest offset wins in any list order: for a read of 0 to
  // 64 with faults at 40 and 10, end becomes 40, then 10.
  for (const UnreadableByte& u : unreadable) {
    if (u.file != name_ || u.offset < begin || u.offset >= end) continue;
    fails = true;
    handOver = u.bytesBefore;
    end = u.offset; // the first unreadable byte in the range stops the read
  }
  if (fails && !handOver) end = begin;
  const std::size_t n = static_cast<std::size_t>(end - begin);
  if (n > 0) std::memcpy(buffer, file_->data() + begin, n);
  r.bytes = n;
  position_ = begin + n;
  if (fails) {
    r.error = true;
    position_ = 0;
  }
  return r;
}

bool MemoryByteSource::Seek(std::uint64_t offset) {
  if (file_ == nullptr) misuse.push_back("seek without an open file");
  ++seeks;
  if (seeksFail) return false;
  position_ = offset;
  return true;
}

void MemoryByteSource::Close() {
  if (file_ == nullptr) misuse.push_back("close without an open file");
  file_ = nullptr;
}

} // namespace pyx::test
