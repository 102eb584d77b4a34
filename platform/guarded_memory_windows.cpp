// Guarded test memory, Windows side.
#if defined(_WIN32)

#include <windows.h>

#include "platform/guarded_memory.h"

namespace pyx {

GuardedMemory::GuardedMemory(std::size_t size) : size_(size) {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  const std::size_t page = info.dwPageSize;
  // Whole pages for the block: at 4096 bytes a page, 100 bytes take one, and size 0 takes none
  // beside the guard page.
  const std::size_t body = (size + page - 1) / page * page;
  mapped_ = body + page;
  base_ = VirtualAlloc(nullptr, mapped_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  DWORD old = 0;
  VirtualProtect(static_cast<unsigned char*>(base_) + body, page, PAGE_NOACCESS, &old);
  data_ = static_cast<unsigned char*>(base_) + body - size;
}

GuardedMemory::~GuardedMemory() {
  // MEM_RELEASE requires size 0 and the base address, not data_; the guard page goes with it.
  if (base_ != nullptr) VirtualFree(base_, 0, MEM_RELEASE);
}

} // namespace pyx

#endif
