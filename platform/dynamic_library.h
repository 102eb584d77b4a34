// Loading a plug-in library and finding its exports, for the reference host and the tests.
#pragma once

#include <string>

namespace pyx {

class DynamicLibrary {
public:
  DynamicLibrary() = default;
  DynamicLibrary(const DynamicLibrary&) = delete;
  DynamicLibrary& operator=(const DynamicLibrary&) = delete;
  ~DynamicLibrary();

  bool Open(const std::string& path);
  void* Symbol(const char* name) const;
  // Export by ordinal; null where the system has no ordinals.
  void* Ordinal(unsigned ordinal) const;
  const std::string& error() const { return error_; }

private:
  void* handle_ = nullptr;
  std::string error_;
};

} // namespace pyx
