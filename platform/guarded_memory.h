// Memory that ends right at an inaccessible page, for tests that prove a read stops where it
// must: touching the byte after the block faults at once.
#pragma once

#include <cstddef>

namespace pyx {

class GuardedMemory {
public:
  explicit GuardedMemory(std::size_t size);
  GuardedMemory(const GuardedMemory&) = delete;
  GuardedMemory& operator=(const GuardedMemory&) = delete;
  ~GuardedMemory();

  // `size` usable bytes; the byte after the last one is on a page with no access.
  unsigned char* data() const { return data_; }
  std::size_t size() const { return size_; }

private:
  void* base_ = nullptr;
  std::size_t mapped_ = 0;
  unsigned char* data_ = nullptr;
  std::size_t size_ = 0;
};

} // namespace pyx
