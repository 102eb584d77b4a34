// Process resources, Windows side. The heap bytes are the busy blocks of every heap of the
// process (GetProcessHeaps, HeapWalk), large blocks included: exact to the byte, so that a small
// leak shows as itself and not as the page-sized steps in which a heap commits memory. The
// handles are GetProcessHandleCount's; where the system leaves that at zero, as Wine does, they
// are counted in the system's handle table (NtQuerySystemInformation, which Wine answers from its
// server's table of every process's handles), so that a leaked event, semaphore, key or file
// handle counts, and no descriptor that Wine's Unix side opens for itself does.
#if defined(_WIN32)

#include <windows.h>

#include <cstdint>
#include <vector>

#include "platform/process_resources.h"

namespace pyx {

namespace {

// SystemExtendedHandleInformation: one entry per open handle of any process.
constexpr ULONG kSystemExtendedHandleInformation = 64;
constexpr LONG kStatusInfoLengthMismatch = static_cast<LONG>(0xC0000004);

struct HandleEntry {
  void* object;
  ULONG_PTR processId;
  ULONG_PTR handleValue;
  ULONG grantedAccess;
  USHORT creatorBackTraceIndex;
  USHORT objectTypeIndex;
  ULONG handleAttributes;
  ULONG reserved;
};
struct HandleTable {
  ULONG_PTR count;
  ULONG_PTR reserved;
  HandleEntry entries[1];
};
using QuerySystemInformation = LONG(WINAPI*)(ULONG, void*, ULONG, ULONG*);

// The handles of this process in the system's handle table; -1 when the table cannot be read.
std::int64_t HandlesInSystemTable() {
  const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  if (ntdll == nullptr) return -1;
  const auto query = reinterpret_cast<QuerySystemInformation>(
      reinterpret_cast<void*>(GetProcAddress(ntdll, "NtQuerySystemInformation")));
  if (query == nullptr) return -1;
  std::vector<unsigned char> buffer(1u << 16);
  for (;;) {
    ULONG needed = 0;
    const LONG status = query(kSystemExtendedHandleInformation, buffer.data(),
                              static_cast<ULONG>(buffer.size()), &needed);
    if (status == kStatusInfoLengthMismatch && buffer.size() < (1u << 28)) {
      buffer.resize(buffer.size() * 2 > needed ? buffer.size() * 2 : needed + 4096);
      continue;
    }
    if (status != 0) return -1;
    break;
  }
  const auto* table = reinterpret_cast<const HandleTable*>(buffer.data());
  const ULONG_PTR self = GetCurrentProcessId();
  std::int64_t count = 0;
  for (ULONG_PTR i = 0; i < table->count; ++i) {
    if (table->entries[i].processId == self) ++count;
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
  return HandlesInSystemTable();
}

} // namespace pyx

#endif
