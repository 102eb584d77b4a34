// The plug-in boundary. This file holds the plug-in's single instance of its state and turns
// every export into a call on it. No C++ exception leaves an export: whatever escapes the logic
// below (an allocation failure, say) ends that call quietly with its documented answer.
#include "plugin/exports.h"

#include <cstdint>

#include "import/plugin_session.h"
#include "plugin/plugin_info.h"

namespace {
pyx::PluginSession& Session() {
  static pyx::PluginSession session;
  return session;
}
} // namespace

extern "C" {

std::int32_t PYX_STDCALL PYX_GetInfo(void* info) {
  if (info == nullptr) return 0;
  try {
    pyx::WritePluginInfo(static_cast<std::uint8_t*>(info));
  } catch (...) {
  }
  return 0;
}

std::int32_t PYX_STDCALL PYX_Init(std::int32_t version, void* const* table, std::int32_t count) {
  // A table that is not there cannot be bound: refused, as a table of too few entries is.
  if (table == nullptr) count = 0;
  try {
    return Session().host.Bind(version, table, count);
  } catch (...) {
    return 1;
  }
}

std::int32_t PYX_STDCALL PYX_Probe(void*, void*, std::int32_t, void*, void*) {
  return 0;
}

std::int32_t PYX_STDCALL PYX_Import(const void* request) {
  try {
    pyx::RunImport(Session(), static_cast<const pyx::ImportRequest*>(request));
  } catch (...) {
  }
  return 0;
}

void PYX_STDCALL PYX_Shutdown() {
  try {
    pyx::ShutdownSession(Session());
  } catch (...) {
  }
}

} // extern "C"
