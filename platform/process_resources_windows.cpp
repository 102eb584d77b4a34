// Process resources, Windows side. The heap bytes are the busy blocks of every heap of the
// process (GetProcessHeaps, HeapWalk), large blocks included: exact to the byte, so that a small
// leak shows as itself and not as the page-sized steps in which a heap commits memory. The
// handles are GetProcessHandleCount's; where the system leaves that at zero, as Wine does, each
// handle value is asked about in turn (GetHandleInformation, which Wine answers from its server's
// table of the process's handles), so that a leaked event, semaphore, key or file handle counts,
// and no descriptor that Wine's Unix side opens for itself does.
#if defined(_WIN32)

#include <windows.h>

#include <cstdint>

#include "platform/process_resources.h"

namespace pyx {

namespace {

// The handles of this process, found by asking about each handle value in turn: a process's
// handles are the multiples of 4 from 4 on, each new one taking the lowest free value, so the
// count stops 1024 free values past the last handle found. (Not from the system's handle table:
// Wine 8 answers NtQuerySystemInformation's list of every process's handles, but a Wine program
// that starts while another reads that list can die, ending with status 0 and its output cut
// short.)
std::int64_t HandlesByProbing() {
  constexpr std::uintptr_t kStep = 4;
  constexpr std::uintptr_t kFreeRun = 1024;
  std::int64_t count = 0;
  std::uintptr_t free = 0;
  for (std::uintptr_t value = kStep; free < kFreeRun; value += kStep) {
    DWORD flags = 0;
    if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) {
      ++count;
      free = 0;
    } else {
      ++free;
    }
  }
  return count;
}

} // namespace

std::uint64_t HeapBytesInUse() {
  // A fixed array: the count itself must not take a block from the heaps it walks.
  HANDLE heaps[256];
  DWORD count = GetProcessHeaps(256, heaps);
  if (count > 256) count = 256;
  std::uint64_t bytes = 0;
  for (DWORD i = 0; i < count; ++i) {
    if (!HeapLock(heaps[i])) continue;
    PROCESS_HEAP_ENTRY entry{};
    while (HeapWalk(heaps[i], &entry)) {
      if ((entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) != 0) bytes += entry.cbData;
    }
    HeapUnlock(heaps[i]);
  }
  return bytes;
}

std::int64_t OpenHandleCount() {
  DWORD count = 0;
  if (GetProcessHandleCount(GetCurrentProcess(), &count) && count != 0) {
    return static_cast<std::int64_t>(count);
  }
  return HandlesByProbing();
}

} // namespace pyx

#endif
