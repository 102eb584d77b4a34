// The host's side of the plug-in boundary: loads the library and calls its five exports, found
// by their plain exported names only. On 32-bit Windows each call goes through the stack check of
// checked_call.h, with the stack misaligned by 0, 4, 8 and 12 bytes in turn.
#pragma once

#include <cstdint>
#include <string>

#include "platform/dynamic_library.h"

namespace pyx::host {

class PluginClient {
public:
  // Loads the plug-in and resolves the five exports; false (with a reason) when any is missing.
  bool Load(const std::string& path);
  const std::string& error() const { return error_; }
  const DynamicLibrary& library() const { return library_; }

  std::int32_t GetInfo(void* info);
  std::int32_t Init(std::int32_t version, void* const* table, std::int32_t count);
  std::int32_t Probe(void* a, void* b, std::int32_t c, void* d, void* e);
  std::int32_t Import(const void* request);
  void Shutdown();

  // Calls whose stack pointer came back wrong (always 0 where no stack check is made).
  int stackMismatches() const { return stackMismatches_; }

private:
  std::int32_t Call(void* fn, const char* name, std::initializer_list<std::uintptr_t> args);

  DynamicLibrary library_;
  std::string error_;
  void* getInfo_ = nullptr;
  void* import_ = nullptr;
  void* init_ = nullptr;
  void* probe_ = nullptr;
  void* shutdown_ = nullptr;
  unsigned calls_ = 0;
  int stackMismatches_ = 0;
};

// The plug-in's file name beside the running program.
std::string DefaultPluginPath();

} // namespace pyx::host
