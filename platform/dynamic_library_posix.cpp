// Loading a plug-in library, posix side (reference host and tests only).
#if !defined(_WIN32)

#include <dlfcn.h>

#include <string>

#include "platform/dynamic_library.h"

namespace pyx {

DynamicLibrary::~DynamicLibrary() {
  if (handle_ != nullptr) ::dlclose(handle_);
}

bool DynamicLibrary::Open(const std::string& path) {
  handle_ = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) error_ = ::dlerror();
  return handle_ != nullptr;
}

void* DynamicLibrary::Symbol(const char* name) const {
  return ::dlsym(handle_, name);
}

void* DynamicLibrary::Ordinal(unsigned) const {
  return nullptr;
}

} // namespace pyx

#endif
