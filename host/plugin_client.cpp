/*
 * Opens the plug-in library, looks up its exports and forwards calls to them. Load must have
 * returned true before a wrapper is used, since the wrappers call the stored addresses directly.
 * On 32-bit Windows they pass through Call, which turns the arguments into 32-bit words and
 * records stack errors; elsewhere each address is cast to its function type and called.
 */
#include "host/plugin_client.h"

#include <cstdio>
#include <initializer_list>
#include <vector>

#include "host/checked_call.h"

#if !defined(_WIN32)
#include <unistd.h>
#endif

namespace pyx::host {

std::string DefaultPluginPath() {
#if defined(_WIN32)
  // The system looks in the program's own folder first.
  return "PYX.In.MelvaneK7.dll";
#else
  std::string self(4096, '\0');
  // readlink writes no NUL and returns the length, or -1 on failure, so the string is cut to that
  // length. A failure leaves it empty, no slash is found, and the current folder is used.
  const ssize_t n = ::readlink("/proc/self/exe", self.data(), self.size() - 1);
  self.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  const std::size_t slash = self.rfind('/');
  // For /opt/k/pyxhost this gives /opt/k. For a program in the root folder it gives an empty text,
  // and the result still begins with the slash added below.
  const std::string dir = slash == std::string::npos ? "." : self.substr(0, slash);
  return dir + "/libpyx_melvanek7.so";
#endif
}

bool PluginClient::Load(const std::string& path) {
  if (!library_.Open(path)) {
    error_ = "cannot load " + path + ": " + library_.error();
    return false;
  }
  struct Wanted {
    const char* name;
    void** slot;
  };
  // Each row pairs an export with the member that receives its address. The search stops at the
  // first missing name, so after a failure some members may be set and others still null.
  const Wanted wanted[] = {{"PYX_GetInfo", &getInfo_},
                           {"PYX_Import", &import_},
                           {"PYX_Init", &init_},
                           {"PYX_Probe", &probe_},
                           {"PYX_Shutdown", &shutdown_}};
  for (const Wanted& w : wanted) {
    *w.slot = library_.Symbol(w.name);
    if (*w.slot == nullptr) {
      error_ = std::string("export missing: ") + w.name;
      return false;
    }
  }
  return true;
}

#if defined(_WIN32) && defined(__i386__)

std::int32_t PluginClient::Call(void* fn, const char* name,
                                std::initializer_list<std::uintptr_t> args) {
  std::vector<std::uint32_t> words;
  for (std::uintptr_t a : args)
    words.push_back(static_cast<std::uint32_t>(a));
  // Successive calls get 0, 4, 8, 12 and then 0 again. The counter is shared by all exports, so
  // the offset an export meets depends on the calls made before it.
  const std::uint32_t skew = (calls_++ % 4) * 4;
  const CallOutcome out =
      CallStdcall32(fn, words.data(), static_cast<std::uint32_t>(words.size()), skew);
  // A stack error is reported and counted, but the call's result is still returned, so the run
  // goes on and the caller can check stackMismatches at the end.
  if (out.stackError != 0) {
    ++stackMismatches_;
    std::fprintf(stderr, "StackMismatch %s error=%d\n", name, static_cast<int>(out.stackError));
  }
  return out.result;
}

std::int32_t PluginClient::GetInfo(void* info) {
  return Call(getInfo_, "PYX_GetInfo", {reinterpret_cast<std::uintptr_t>(info)});
}
std::int32_t PluginClient::Init(std::int32_t version, void* const* table, std::int32_t count) {
  return Call(init_, "PYX_Init",
              {static_cast<std::uint32_t>(version), reinterpret_cast<std::uintptr_t>(table),
               static_cast<std::uint32_t>(count)});
}
std::int32_t PluginClient::Probe(void* a, void* b, std::int32_t c, void* d, void* e) {
  return Call(probe_, "PYX_Probe",
              {reinterpret_cast<std::uintptr_t>(a), reinterpret_cast<std::uintptr_t>(b),
               static_cast<std::uint32_t>(c), reinterpret_cast<std::uintptr_t>(d),
               reinterpret_cast<std::uintptr_t>(e)});
}
std::int32_t PluginClient::Import(const void* request) {
  return Call(import_, "PYX_Import", {reinterpret_cast<std::uintptr_t>(request)});
}
void PluginClient::Shutdown() {
  Call(shutdown_, "PYX_Shutdown", {});
}

#else

std::int32_t PluginClient::Call(void*, const char*, std::initializer_list<std::uintptr_t>) {
  return 0;
}

std::int32_t PluginClient::GetInfo(void* info) {
  // The address is stored without a type, so the signature written here must match the export's
  // own; the compiler cannot check it. No stack check happens on this path.
  return reinterpret_cast<std::int32_t (*)(void*)>(getInfo_)(info);
}
std::int32_t PluginClient::Init(std::int32_t version, void* const* table, std::int32_t count) {
  return reinterpret_cast<std::int32_t (*)(std::int32_t, void* const*, std::int32_t)>(init_)(
      version, table, count);
}
std::int32_t PluginClient::Probe(void* a, void* b, std::int32_t c, void* d, void* e) {
  return reinterpret_cast<std::int32_t (*)(void*, void*, std::int32_t, void*, void*)>(probe_)(
      a, b, c, d, e);
}
std::int32_t PluginClient::Import(const void* request) {
  return reinterpret_cast<std::int32_t (*)(const void*)>(import_)(request);
}
void PluginClient::Shutdown() {
  reinterpret_cast<void (*)()>(shutdown_)();
}

#endif

} // namespace pyx::host
