// A test-only build of the plug-in that leaks on purpose, so that the soak's own test can show
// that the soak catches a real leak. It is the product's exports and core with PYX_Init wrapped:
// the wrapper binds a copy of the host's table whose BeginFile first keeps, for good, what
// PYX_SOAK_LEAK names, once per recording and so once per load/unload cycle of the soak:
//   handle   one open handle (of the null device)
//   memory   4 KiB of heap, written to
// Anything else (or nothing) keeps nothing. This library is built beside the soak host's tests
// only; the shipped plug-in has no such wrapper.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#endif

#include "contract/pyx_host.h"
#include "platform/calling_convention.h"
// The product's PYX_Init is built as ProductInit here (tests/soak/CMakeLists.txt).
#define PYX_Init ProductInit
#include "plugin/exports.h"
#undef PYX_Init

namespace {

constexpr std::size_t kLeakedBytes = 4096;

// The last block kept: the earlier ones are lost for good, and the compiler cannot drop the
// allocation as unused.
void* volatile g_lastKept = nullptr;

enum class Leak { kNothing, kHandle, kMemory };

Leak Chosen() {
  const char* kind = std::getenv("PYX_SOAK_LEAK");
  if (kind == nullptr) return Leak::kNothing;
  if (std::strcmp(kind, "handle") == 0) return Leak::kHandle;
  if (std::strcmp(kind, "memory") == 0) return Leak::kMemory;
  return Leak::kNothing;
}

void KeepForGood(Leak leak) {
  if (leak == Leak::kHandle) {
#if defined(_WIN32)
    CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                FILE_ATTRIBUTE_NORMAL, nullptr);
#else
    ::open("/dev/null", O_RDONLY | O_CLOEXEC);
#endif
  } else if (leak == Leak::kMemory) {
    void* block = std::malloc(kLeakedBytes);
    if (block != nullptr) std::memset(block, 0x5a, kLeakedBytes);
    g_lastKept = block;
  }
}

pyx::BeginFileProc g_hostBeginFile = nullptr;
void* g_table[pyx::kHostSlotCount] = {};

std::int32_t PYX_CDECL LeakingBeginFile() {
  KeepForGood(Chosen());
  return g_hostBeginFile != nullptr ? g_hostBeginFile() : 0;
}

} // namespace

extern "C" {

PYX_EXPORT std::int32_t PYX_STDCALL PYX_Init(std::int32_t version, void* const* table,
                                             std::int32_t count) {
  if (table == nullptr || count <= pyx::kSlotBeginFile - 1)
    return ProductInit(version, table, count);
  const std::int32_t n = count < pyx::kHostSlotCount ? count : pyx::kHostSlotCount;
  std::memcpy(g_table, table, sizeof(void*) * static_cast<std::size_t>(n));
  void*& beginFile = g_table[pyx::kSlotBeginFile - 1];
  g_hostBeginFile = reinterpret_cast<pyx::BeginFileProc>(beginFile);
  beginFile = reinterpret_cast<void*>(&LeakingBeginFile);
  return ProductInit(version, g_table, n);
}

} // extern "C"
