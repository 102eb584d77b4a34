// A plug-in that imports nothing, for the soak's load/unload cycles to measure against: what
// loading, binding, shutting down and unloading a library cost on their own. It is built with the
// product's toolchain, flags and runtime and has the product's shape at the boundary (the five
// exports over one function-local state, every exception caught), and nothing else.
//
// That cost is not zero. The 32-bit DLL links the C++ runtime in (it may import only KERNEL32.dll
// and msvcrt.dll), and that runtime leaves behind at every load and unload, measured under Wine 8
// with this stub and with a DLL of a single function: one semaphore of libgcc's unwinder (its
// lock for the registered unwind tables, created when the DLL's tables are registered at load,
// never closed), one semaphore of libstdc++'s lock for function-local statics (created at the
// first one, never closed) and libstdc++'s emergency exception pool, 18,944 bytes of heap
// allocated at load and never freed. Natively the runtime is a shared library that stays loaded,
// and the stub costs nothing per cycle.
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/calling_convention.h"
#include "plugin/exports.h"

namespace {

struct StubState {
  std::string bound;
  StubState() : bound("no") {}
};

StubState& State() {
  static StubState state;
  return state;
}

} // namespace

extern "C" {

std::int32_t PYX_STDCALL PYX_GetInfo(void*) {
  return 0;
}

std::int32_t PYX_STDCALL PYX_Init(std::int32_t version, void* const* table, std::int32_t) {
  try {
    State().bound = version == 1 && table != nullptr ? "yes" : "no";
    return State().bound == "yes" ? 0 : 1;
  } catch (...) {
    return 1;
  }
}

std::int32_t PYX_STDCALL PYX_Probe(void*, void*, std::int32_t, void*, void*) {
  return 0;
}

std::int32_t PYX_STDCALL PYX_Import(const void*) {
  return 0;
}

void PYX_STDCALL PYX_Shutdown() {
  try {
    State().bound = "no";
  } catch (...) {
  }
}

} // extern "C"
