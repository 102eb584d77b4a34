// Guarded test memory, POSIX side.
#if !defined(_WIN32)

#include <sys/mman.h>
#include <unistd.h>

#include "platform/guarded_memory.h"

namespace pyx {

GuardedMemory::GuardedMemory(std::size_t size) : size_(size) {
  const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  // Rounds up to whole pages: with 4096-byte pages, 5000 bytes get a body of 8192.
  const std::size_t body = (size + page - 1) / page * page;
  mapped_ = body + page;
  base_ = ::mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ::mprotect(static_cast<unsigned char*>(base_) + body, page, PROT_NONE);
  // Placed against the guard page, at offset 8192 - 5000 = 3192 in that example, so the start need
  // not be aligned.
  data_ = static_cast<unsigned char*>(base_) + body - size;
}

GuardedMemory::~GuardedMemory() {
  if (base_ != MAP_FAILED && base_ != nullptr) ::munmap(base_, mapped_);
}

} // namespace pyx

#endif
