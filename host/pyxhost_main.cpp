// pyxhost: the reference host. Loads the plug-in through its exports, binds a table of host
// procedures, runs import requests and prints what a host receives (docs/host-events.md).
//
// clang-format off
//   pyxhost [--plugin FILE] info
//   pyxhost [--plugin FILE] import [options] [ENTRY ...]
//   pyxhost [info | import] --help
//
//   import option             meaning
//   ENTRY ...                 the request's entries, in order ("" is an empty one; every
//                             argument after "--" is an entry)
//   --entry-null              a null entry, in its place among the ENTRYs
//   --entries-from FILE       more entries, one per line, after those of the command line
//                             (repeatable: the files in order)
//   --folder TEXT             the request's folder (default: a null folder pointer)
//   --no-callback             the request has no per-file callback
//   --callback-answers LIST   answers of successive callbacks (comma-separated; the last repeats)
//   --user-data N             the request's userData
//   --bump-user-data          the callback increments the request's userData
//   --no-result               the request has no result location
//   --finish-answer N         FinishImport's answer (default 42)
//   --register-answers LIST   answers of successive RegisterSeries calls (the last repeats)
//   --reply NAME              the reply name (default: series-K for the K-th registration)
//   --reply-none              the reply buffer is left as it is
//   --reply-no-nul            the reply is 512 letters without a NUL
//   --reply-leading-nul       the reply is a NUL followed by letters
//   --values                  print every sample value
//   --header-hex              print the 2048 header bytes
//   --summary                 print a report per recording instead of events
//   --events LIST             print only the lines whose first word is in LIST (comma-separated,
//                             e.g. Callback,values; repeatable: the lists add up)
//   --flush-lines             every line is written out as it is printed
//   --batches K               run the request K times (default 1)
//   --shutdown-between        PYX_Shutdown between batches
//   --init-version V          PYX_Init's version (default 1)
//   --init-count N            PYX_Init's count (default 19)
//   --null-slot K             slot K of the table is null (repeatable)
//   --no-init                 PYX_Init is not called
//
//   exit status  meaning
//   0            done
//   2            the command line is wrong or an entry file cannot be read (one line on stderr)
//   3            an export call left the stack other than it found it
//   4            the plug-in cannot be loaded
//   5            the host itself failed (its memory ran out; one line on stderr)
// clang-format on
//
// An option given twice takes its last value, and the last of the --reply-* forms decides. Every
// argument after "--" is an entry, one that begins with "-" too.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "host/entry_list.h"
#include "host/event_host.h"
#include "host/plugin_client.h"

namespace {

using namespace pyx;
using namespace pyx::host;

constexpr int kUsageError = 2;

// What PYX_Init is given.
struct InitCall {
  bool call = true;
  std::int32_t version = 1;
  std::int32_t count = 19;
  std::vector<int> nullSlots; // slots (1 to 19) left null in the table
};

// The import request as the options shape it.
struct RequestShape {
  std::optional<std::string> folder;               // none: a null folder pointer
  std::vector<std::optional<std::string>> entries; // none: a null entry
  bool callback = true;
  bool result = true;
  std::uint32_t userData = 0;
};

struct ImportCommand {
  HostOptions host;
  InitCall init;
  RequestShape request;
  int batches = 1;
  bool shutdownBetween = false;
};

struct CommandLine {
  std::string pluginPath = DefaultPluginPath();
  bool info = false;
  ImportCommand import;
};

// ---- the command line ----------------------------------------------------------------------

// A comma-separated list of integers; "" is an empty list.
bool ParseIntegerList(const std::string& text, std::vector<std::int32_t>& out) {
  out.clear();
  if (text.empty()) return true;
  const char* p = text.data();
  const char* const end = p + text.size();
  while (true) {
    const char* comma = std::find(p, end, ',');
    std::int32_t value = 0;
    const auto r = std::from_chars(p, comma, value);
    if (r.ec != std::errc() || r.ptr != comma) return false;
    out.push_back(value);
    if (comma == end) return true;
    p = comma + 1;
  }
}

// The words of a comma-separated list, empty ones kept; a comma at the end adds none.
void AppendWords(const std::string& text, std::vector<std::string>& words) {
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t comma = std::min(text.find(',', start), text.size());
    words.push_back(text.substr(start, comma - start));
    start = comma + 1;
  }
}

// An option whose value is a list of integers, read into `target`.
void AddIntegerList(CLI::App& app, const std::string& name, std::vector<std::int32_t>& target,
                    const std::string& description) {
  app.add_option_function<std::string>(
         name,
         [name, &target](const std::string& text) {
           if (!ParseIntegerList(text, target))
             throw CLI::ValidationError(name,
                                        "\"" + text + "\" is no comma-separated list of integers");
         },
         description)
      ->type_name("LIST")
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
}

// A --reply-* form: the last one given decides.
void AddReplyMode(CLI::App& app, const std::string& name, ReplyMode mode, ReplyMode& target,
                  const std::string& description) {
  app.add_flag_callback(
         name, [mode, &target] { target = mode; }, description)
      ->trigger_on_parse();
}

// Options of `import`; the entries are put in order once the command line is read.
struct ImportOptions {
  CLI::Option* entry = nullptr;
  CLI::Option* entryNull = nullptr;
  std::vector<std::string> positional;
  std::vector<std::string> afterMark; // the arguments after "--": entries, whatever they look like
  std::vector<std::string> entryFiles;
  std::vector<std::string> events;
  CLI::Option* folderOption = nullptr;
  std::string folder;
  bool noCallback = false, noResult = false, noInit = false;
};

void AddImportOptions(CLI::App& app, ImportCommand& c, ImportOptions& o) {
  constexpr auto kLast = CLI::MultiOptionPolicy::TakeLast;
  HostOptions& h = c.host;
  o.entry = app.add_option("ENTRY", o.positional, "the request's entries (\"\" is an empty one)");
  o.entryNull = app.add_flag("--entry-null")->description("a null entry, in its place");
  app.add_option("--entries-from", o.entryFiles,
                 "more entries, one per line, after the ENTRYs (repeatable)")
      ->type_name("FILE")
      ->allow_extra_args(false);
  o.folderOption = app.add_option("--folder", o.folder, "the request's folder (default: null)")
                       ->multi_option_policy(kLast);
  app.add_flag("--no-callback", o.noCallback, "the request has no per-file callback");
  AddIntegerList(app, "--callback-answers", h.callbackAnswers,
                 "answers of successive callbacks (the last repeats)");
  // userData is 32 bits the host passes through unread: a negative N stands for its two's
  // complement (-1 is 4294967295).
  app.add_option_function<std::int64_t>(
         "--user-data",
         [&c](const std::int64_t& n) { c.request.userData = static_cast<std::uint32_t>(n); },
         "the request's userData")
      ->type_name("N")
      ->check(CLI::Range(std::int64_t{INT32_MIN}, std::int64_t{UINT32_MAX}).description(""))
      ->multi_option_policy(kLast);
  app.add_flag("--bump-user-data", h.bumpUserData, "the callback increments userData");
  app.add_flag("--no-result", o.noResult, "the request has no result location");
  app.add_option("--finish-answer", h.finishAnswer, "FinishImport's answer (default 42)")
      ->type_name("N")
      ->multi_option_policy(kLast);
  AddIntegerList(app, "--register-answers", h.registerAnswers,
                 "answers of successive RegisterSeries calls (the last repeats)");
  app.add_option("--reply", h.replyName, "the reply name (default: series-K)")
      ->type_name("NAME")
      ->multi_option_policy(kLast);
  AddReplyMode(app, "--reply-none", ReplyMode::kNone, h.replyMode,
               "the reply buffer is left as it is");
  AddReplyMode(app, "--reply-no-nul", ReplyMode::kNoNul, h.replyMode,
               "the reply is 512 letters without a NUL");
  AddReplyMode(app, "--reply-leading-nul", ReplyMode::kLeadingNul, h.replyMode,
               "the reply is a NUL followed by letters");
  app.add_flag("--values", h.values, "print every sample value");
  app.add_flag("--header-hex", h.headerHex, "print the 2048 header bytes");
  app.add_flag("--summary", h.summary, "print a report per recording instead of events");
  app.add_option("--events", o.events,
                 "print only the lines whose first word is in LIST (repeatable: the lists add up)")
      ->type_name("LIST")
      ->allow_extra_args(false);
  app.add_flag("--flush-lines", h.flushLines, "every line is written out as it is printed");
  app.add_option("--batches", c.batches, "run the request K times (default 1)")
      ->type_name("K")
      ->multi_option_policy(kLast);
  app.add_flag("--shutdown-between", c.shutdownBetween, "PYX_Shutdown between batches");
  app.add_option("--init-version", c.init.version, "PYX_Init's version (default 1)")
      ->type_name("V")
      ->multi_option_policy(kLast);
  app.add_option("--init-count", c.init.count, "PYX_Init's count (default 19)")
      ->type_name("N")
      ->multi_option_policy(kLast);
  app.add_option("--null-slot", c.init.nullSlots, "slot K of the table is null (repeatable)")
      ->type_name("K")
      ->allow_extra_args(false);
  app.add_flag("--no-init", o.noInit, "PYX_Init is not called");
}

// The entries in the order given: ENTRYs and --entry-null as they came, then the arguments after
// "--", then each entry file's lines.
bool CollectEntries(const CLI::App& app, const ImportOptions& o, RequestShape& request) {
  std::size_t next = 0;
  for (const CLI::Option* option : app.parse_order()) {
    if (option == o.entry && next < o.positional.size())
      request.entries.emplace_back(o.positional[next++]);
    else if (option == o.entryNull)
      request.entries.emplace_back(std::nullopt);
  }
  for (; next < o.positional.size(); ++next)
    request.entries.emplace_back(o.positional[next]);
  request.entries.insert(request.entries.end(), o.afterMark.begin(), o.afterMark.end());

  for (const std::string& path : o.entryFiles) {
    std::vector<std::string> lines;
    std::string error;
    if (!ReadEntryFile(path, lines, error)) {
      std::fprintf(stderr, "pyxhost: --entries-from: %s\n", error.c_str());
      return false;
    }
    for (std::string& line : lines)
      request.entries.emplace_back(std::move(line));
  }
  return true;
}

// The number of arguments before the first "--", the program's name included. Everything after it
// is an entry (CLI11 itself would honour "--" only before the first entry).
int ArgumentsBeforeMark(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--") == 0) return i;
  }
  return argc;
}

// Reads the command line into `out`; answers an exit status when the program ends here (a wrong
// command line, or --help).
std::optional<int> ParseCommandLine(int argc, char** argv, CommandLine& out) {
  CLI::App app("The reference host: loads the plug-in, runs import requests and prints every "
               "call it receives.",
               "pyxhost");
  app.add_option("--plugin", out.pluginPath,
                 "the plug-in library (default: the one beside pyxhost)")
      ->type_name("FILE")
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  app.require_subcommand(1);
  CLI::App* info = app.add_subcommand("info", "print the plug-in's identity and exports");
  CLI::App* import = app.add_subcommand("import", "run import requests and print the host calls");
  import->footer("Every argument after \"--\" is an entry, one that begins with \"-\" too.");
  ImportOptions o;
  AddImportOptions(*import, out.import, o);

  try {
    const int options = ArgumentsBeforeMark(argc, argv);
    if (options < argc) o.afterMark.assign(argv + options + 1, argv + argc);
    app.parse(options, argv);
    if (!import->parsed() && !o.afterMark.empty())
      throw CLI::ExtrasError({o.afterMark.rbegin(), o.afterMark.rend()});
  } catch (const CLI::ParseError& e) {
    if (e.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) return app.exit(e);
    std::string what = e.what();
    std::replace(what.begin(), what.end(), '\n', ' ');
    std::fprintf(stderr, "pyxhost: %s (pyxhost --help shows the usage)\n", what.c_str());
    return kUsageError;
  }
  out.info = info->parsed();
  if (out.info) return std::nullopt;

  ImportCommand& c = out.import;
  if (o.folderOption->count() > 0) c.request.folder = o.folder;
  for (const std::string& list : o.events)
    AppendWords(list, c.host.events);
  c.request.callback = !o.noCallback;
  c.request.result = !o.noResult;
  c.init.call = !o.noInit;
  if (!CollectEntries(*import, o, c.request)) return kUsageError;
  return std::nullopt;
}

// ---- info ----------------------------------------------------------------------------------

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

// ---- import --------------------------------------------------------------------------------

// The host's table with the requested slots left null, and room for a count above 19: entries
// past the table are never to be read, so they are null.
std::vector<void*> BuildTable(const EventHost& host, const std::vector<int>& nullSlots) {
  std::vector<void*> table = host.Table();
  for (int k : nullSlots) {
    if (k >= 1 && k <= static_cast<int>(table.size())) table[k - 1] = nullptr;
  }
  table.resize(64, nullptr);
  return table;
}

void Bind(PluginClient& plugin, EventHost& host, const InitCall& init, bool quiet) {
  if (!init.call) return;
  std::vector<void*> table = BuildTable(host, init.nullSlots);
  const std::int32_t r = plugin.Init(init.version, table.data(), init.count);
  if (!quiet)
    host.Print("Init version=" + std::to_string(init.version) +
               " count=" + std::to_string(init.count) + " -> " + std::to_string(r));
}

// One PYX_Import of the request over `names`.
void RunBatch(PluginClient& plugin, EventHost& host, const RequestShape& shape,
              std::vector<const char*>& names, bool quiet) {
  std::int32_t resultLocation = -559038737;
  ImportRequest request{};
  request.folder = shape.folder ? shape.folder->c_str() : nullptr;
  request.fileCount = static_cast<std::int32_t>(names.size());
  request.fileNames = names.empty() ? nullptr : names.data();
  request.onFileImported = shape.callback ? reinterpret_cast<void*>(host.Callback()) : nullptr;
  request.userData = shape.userData;
  request.result = shape.result ? &resultLocation : nullptr;
  host.SetRequest(&request);
  if (!quiet) host.Print("Import");
  const std::int32_t r = plugin.Import(&request);
  host.SetRequest(nullptr);
  if (quiet) return;
  host.Print("Returned " + std::to_string(r));
  host.Print(shape.result ? "Result " + std::to_string(resultLocation)
                          : std::string("Result none"));
}

int Import(PluginClient& plugin, const ImportCommand& c) {
  EventHost host(c.host, stdout);
  const bool quiet = c.host.summary;
  Bind(plugin, host, c.init, quiet);

  std::vector<const char*> names;
  names.reserve(c.request.entries.size());
  for (const std::optional<std::string>& entry : c.request.entries)
    names.push_back(entry ? entry->c_str() : nullptr);

  for (int b = 0; b < c.batches; ++b) {
    if (b > 0 && c.shutdownBetween) {
      plugin.Shutdown();
      if (!quiet) host.Print("Shutdown");
    }
    RunBatch(plugin, host, c.request, names, quiet);
  }
  plugin.Shutdown();
  std::fflush(stdout);
  return plugin.stackMismatches() ? 3 : 0;
}

int Run(int argc, char** argv) {
  CommandLine command;
  if (const std::optional<int> status = ParseCommandLine(argc, argv, command)) return *status;

  PluginClient plugin;
  if (!plugin.Load(command.pluginPath)) {
    std::fprintf(stderr, "pyxhost: %s\n", plugin.error().c_str());
    return 4;
  }
  return command.info ? Info(plugin) : Import(plugin, command.import);
}

} // namespace

// Nothing leaves the host as an exception: the reason is said in one line.
int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "pyxhost: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "pyxhost: an unknown failure\n");
  }
  return 5;
}
