// pyxhost: the reference host. Loads the plug-in through its exports, binds a table of host
// procedures, runs import requests and prints what a host receives (docs/host-events.md).
//
//   pyxhost [--plugin FILE] info
//   pyxhost [--plugin FILE] import [options] [ENTRY ...]
//
// Import options:
//   --folder TEXT        the request's folder (default: a null folder pointer)
//   --entry-null         add a null entry            (entries: positional; "" is an empty one)
//   --no-callback        the request has no per-file callback
//   --callback-answers LIST   answers of successive callbacks (comma-separated; last repeats)
//   --user-data N        the request's userData     --bump-user-data  callback increments it
//   --no-result          the request has no result location
//   --finish-answer N    FinishImport's answer (default 42)
//   --register-answers LIST   answers of successive RegisterSeries calls
//   --reply NAME | --reply-none | --reply-no-nul | --reply-leading-nul   how the host answers
//   --values             print every sample value      --header-hex  print the header bytes
//   --summary            print a report per recording instead of events
//   --events LIST        print only these events (comma-separated first words, e.g.
//   Callback,values)
//   --batches K          run the request K times       --shutdown-between  PYX_Shutdown between
//   --init-version V     --init-count N     --null-slot K   (repeatable)   --no-init
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/event_host.h"
#include "host/plugin_client.h"

namespace {

using namespace pyx;
using namespace pyx::host;

std::vector<std::int32_t> ParseList(const char* text) {
  std::vector<std::int32_t> out;
  const char* p = text;
  while (*p) {
    char* end = nullptr;
    out.push_back(static_cast<std::int32_t>(std::strtol(p, &end, 10)));
    if (end == p) break;
    p = *end == ',' ? end + 1 : end;
  }
  return out;
}

int Usage() {
  std::fprintf(stderr, "usage: pyxhost [--plugin FILE] info | import [options] [ENTRY ...]\n");
  return 2;
}

int Info(PluginClient& plugin) {
  unsigned char block[64];
  std::memset(block, 0xCC, sizeof block);
  const std::int32_t r = plugin.GetInfo(block);
  std::int32_t size, version;
  std::memcpy(&size, block, 4);
  std::memcpy(&version, block + 4, 4);
  const char* texts[4];
  std::memcpy(texts, block + 8, sizeof texts);
  std::printf("GetInfo -> %d\n", r);
  std::printf("size=%d version=%d\n", size, version);
  static const char* const kNames[4] = {"name", "displayName", "fileFilter", "formatName"};
  for (int i = 0; i < 4; ++i)
    std::printf("%s=\"%s\"\n", kNames[i], texts[i] ? texts[i] : "(null)");
  std::printf("Probe -> %d\n", plugin.Probe(nullptr, nullptr, 0, nullptr, nullptr));
  // The export table as a host resolves it: plain name, decorated name and both ordinals.
  struct Export {
    const char* plain;
    const char* decorated;
    unsigned ordinal;
  };
  const Export exports[] = {{"PYX_GetInfo", "_PYX_GetInfo@4", 1},
                            {"PYX_Import", "_PYX_Import@4", 3},
                            {"PYX_Init", "_PYX_Init@12", 5},
                            {"PYX_Probe", "_PYX_Probe@20", 7},
                            {"PYX_Shutdown", "_PYX_Shutdown@0", 9}};
  const DynamicLibrary& lib = plugin.library();
  for (const Export& e : exports) {
    void* plain = lib.Symbol(e.plain);
#if defined(_WIN32)
    const bool same = plain != nullptr && lib.Symbol(e.decorated) == plain &&
                      lib.Ordinal(e.ordinal) == plain && lib.Ordinal(e.ordinal + 1) == plain;
    std::printf("export @%u %s, @%u %s: %s\n", e.ordinal, e.plain, e.ordinal + 1, e.decorated,
                same ? "one address" : "MISMATCH");
#else
    std::printf("export %s: %s\n", e.plain, plain ? "found" : "MISSING");
#endif
  }
  return plugin.stackMismatches() ? 3 : 0;
}

} // namespace

int main(int argc, char** argv) {
  std::string pluginPath = DefaultPluginPath();
  int i = 1;
  if (i + 1 < argc && std::strcmp(argv[i], "--plugin") == 0) {
    pluginPath = argv[i + 1];
    i += 2;
  }
  if (i >= argc) return Usage();
  const std::string command = argv[i++];

  PluginClient plugin;
  if (!plugin.Load(pluginPath)) {
    std::fprintf(stderr, "pyxhost: %s\n", plugin.error().c_str());
    return 4;
  }
  if (command == "info") return Info(plugin);
  if (command != "import") return Usage();

  HostOptions options;
  const char* folder = nullptr;
  std::vector<std::string> entryStore;
  std::vector<bool> entryNull;
  bool callback = true, result = true, init = true, shutdownBetween = false;
  std::uint32_t userData = 0;
  int batches = 1;
  std::int32_t initVersion = 1, initCount = 19;
  std::vector<int> nullSlots;
  for (; i < argc; ++i) {
    const std::string a = argv[i];
    const bool more = i + 1 < argc;
    if (a == "--folder" && more)
      folder = argv[++i];
    else if (a == "--entry-null") {
      entryStore.emplace_back();
      entryNull.push_back(true);
    } else if (a == "--no-callback")
      callback = false;
    else if (a == "--callback-answers" && more)
      options.callbackAnswers = ParseList(argv[++i]);
    else if (a == "--user-data" && more)
      userData = static_cast<std::uint32_t>(std::strtoul(argv[++i], nullptr, 10));
    else if (a == "--bump-user-data")
      options.bumpUserData = true;
    else if (a == "--no-result")
      result = false;
    else if (a == "--finish-answer" && more)
      options.finishAnswer = std::atoi(argv[++i]);
    else if (a == "--register-answers" && more)
      options.registerAnswers = ParseList(argv[++i]);
    else if (a == "--reply" && more)
      options.replyName = argv[++i];
    else if (a == "--reply-none")
      options.replyMode = ReplyMode::kNone;
    else if (a == "--reply-no-nul")
      options.replyMode = ReplyMode::kNoNul;
    else if (a == "--reply-leading-nul")
      options.replyMode = ReplyMode::kLeadingNul;
    else if (a == "--values")
      options.values = true;
    else if (a == "--header-hex")
      options.headerHex = true;
    else if (a == "--summary")
      options.summary = true;
    else if (a == "--events" && more) {
      for (const char* p = argv[++i]; *p;) {
        const char* comma = std::strchr(p, ',');
        const std::size_t n = comma ? static_cast<std::size_t>(comma - p) : std::strlen(p);
        options.events.emplace_back(p, n);
        p += n + (comma ? 1 : 0);
      }
    } else if (a == "--batches" && more)
      batches = std::atoi(argv[++i]);
    else if (a == "--shutdown-between")
      shutdownBetween = true;
    else if (a == "--init-version" && more)
      initVersion = std::atoi(argv[++i]);
    else if (a == "--init-count" && more)
      initCount = std::atoi(argv[++i]);
    else if (a == "--null-slot" && more)
      nullSlots.push_back(std::atoi(argv[++i]));
    else if (a == "--no-init")
      init = false;
    else if (a.rfind("--", 0) == 0)
      return Usage();
    else {
      entryStore.push_back(a);
      entryNull.push_back(false);
    }
  }

  EventHost host(options, stdout);
  std::vector<void*> table = host.Table();
  for (int k : nullSlots) {
    if (k >= 1 && k <= static_cast<int>(table.size())) table[k - 1] = nullptr;
  }
  // Room for a count above 19: entries past the table are never to be read, so they are null.
  table.resize(64, nullptr);
  if (init) {
    const std::int32_t r = plugin.Init(initVersion, table.data(), initCount);
    if (!options.summary)
      host.Print("Init version=" + std::to_string(initVersion) +
                 " count=" + std::to_string(initCount) + " -> " + std::to_string(r));
  }

  std::vector<const char*> names;
  for (std::size_t e = 0; e < entryStore.size(); ++e)
    names.push_back(entryNull[e] ? nullptr : entryStore[e].c_str());

  for (int b = 0; b < batches; ++b) {
    if (b > 0 && shutdownBetween) {
      plugin.Shutdown();
      if (!options.summary) host.Print("Shutdown");
    }
    std::int32_t resultLocation = -559038737;
    ImportRequest request{};
    request.folder = folder;
    request.fileCount = static_cast<std::int32_t>(names.size());
    request.fileNames = names.empty() ? nullptr : names.data();
    request.onFileImported = callback ? reinterpret_cast<void*>(host.Callback()) : nullptr;
    request.userData = userData;
    request.result = result ? &resultLocation : nullptr;
    host.SetRequest(&request);
    if (!options.summary) host.Print("Import");
    const std::int32_t r = plugin.Import(&request);
    if (!options.summary) {
      host.Print("Returned " + std::to_string(r));
      host.Print(result ? "Result " + std::to_string(resultLocation) : std::string("Result none"));
    }
  }
  plugin.Shutdown();
  std::fflush(stdout);
  return plugin.stackMismatches() ? 3 : 0;
}
