// Loading a plug-in library, windows side (reference host and tests only).
#if defined(_WIN32)

#include <windows.h>

#include <string>

#include "platform/dynamic_library.h"

namespace pyx {

DynamicLibrary::~DynamicLibrary() {
  // Pointers obtained from Symbol or Ordinal must not be used afterwards, since unloading can
  // unmap their code.
  if (handle_ != nullptr) FreeLibrary(static_cast<HMODULE>(handle_));
}

bool DynamicLibrary::Open(const std::string& path) {
  // The path's bytes are read in the ANSI code page.
  handle_ = LoadLibraryA(path.c_str());
  if (handle_ == nullptr)
    error_ = "LoadLibrary failed with error " + std::to_string(GetLastError());
  return handle_ != nullptr;
}

void* DynamicLibrary::Symbol(const char* name) const {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
}

void* DynamicLibrary::Ordinal(unsigned ordinal) const {
  // The ordinal travels in the low 16 bits of the name pointer, so 65535 is the largest.
  return reinterpret_cast<void*>(
      GetProcAddress(static_cast<HMODULE>(handle_), MAKEINTRESOURCEA(ordinal)));
}

} // namespace pyx

#endif
