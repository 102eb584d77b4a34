// k7synth: writes a synthetic recording (database and band files) for tests, the demo and
// benchmarks, prints what it wrote, and on request the event lines the reference host prints
// when it imports the recording, and a per-band summary of the values the host receives.
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/k7synth/synth_recording.h"

namespace {

using namespace pyx::k7synth;
using pyx::BandNumber;
using pyx::kBandCount;

// Goes to standard error after a problem with the command line, and to standard output for --help.
constexpr const char* kUsage =
    "usage: k7synth --out DIR [--name S01] [--demo | --preset demo|odd-records] [--channels N]\n"
    "               [--bands 54321] [--records N] [--scans S]\n"
    "               [--boundary POS:SCANS[:FLAG[:GAP]]]... [--missing DIGIT]...\n"
    "               [--truncate DIGIT:BYTES]... [--cut DIGIT:BYTES]...\n"
    "               [--patch DIGIT:POS:FIELD=VALUE]... [--content KIND]\n"
    "               [--channel-content C:KIND]... [--start TEXT] [--size-mb M] [--expect FILE]\n"
    "               [--reply NAME] [--summary]\n"
    "See tools/k7synth/README.md.\n";

// A byte count for one band file, named by its file digit; --truncate and --cut both use it.
struct DigitValue {
  int digit = 0;
  std::uint64_t value = 0;
};

// The command line as parsed, before any plan exists. An empty optional means the option was not
// given, so BuildPlan leaves the value of the plain or preset plan alone.
struct Options {
  std::string out;
  std::string name = "S01";
  std::string preset; // empty: the plain recording
  std::optional<int> channels;
  std::optional<std::string> bands;
  std::optional<std::int64_t> records;
  std::optional<std::int32_t> scans;
  std::vector<BoundaryRecord> boundaries;
  std::vector<int> missing;
  std::vector<DigitValue> truncations;
  std::vector<DigitValue> cuts;
  std::vector<std::pair<int, RecordPatch>> patches;
  std::optional<ChannelContent> content;
  // An inner nullopt stands for a bare "sine": the channel goes back to its default content,
  // whatever --content or the preset gave it.
  std::vector<std::pair<int, std::optional<ChannelContent>>> channelContent; // 1-based channel
  std::optional<std::string> start;
  std::optional<double> sizeMb;
  std::optional<std::string> expectFile;
  std::string reply = "series-1";
  bool summary = false;
};

// Never returns, so a parser can call it where it has no value to give back. Exit code 2 marks a
// bad command line; a failed write or prediction gives 1.
[[noreturn]] void Usage(const std::string& problem) {
  std::fprintf(stderr, "k7synth: %s\n%s", problem.c_str(), kUsage);
  std::exit(2);
}

// The whole text must be one number that fits T: trailing characters, an empty text and overflow
// all end in Usage. Hexadecimal is read for unsigned types alone, so a word may be 0xFF (255),
// while a signed field given as 0x10 stops at the x and is refused.
template <typename T> T Number(std::string_view text, const char* what) {
  T value{};
  int base = 10;
  if constexpr (std::is_unsigned_v<T>) {
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
      text.remove_prefix(2);
      base = 16;
    }
  }
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (ec != std::errc() || end != text.data() + text.size()) {
    Usage(std::string("not a valid ") + what + ": " + std::string(text));
  }
  return value;
}

double Decimal(const std::string& text, const char* what) {
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  // For an empty text strtod leaves `end` at the terminator, which looks like a complete parse, so
  // emptiness needs its own test.
  if (text.empty() || *end != '\0') Usage(std::string("not a valid ") + what + ": " + text);
  return v;
}

// Empty parts are kept: "5:" gives "5" and "", and the number parser then refuses the second.
// There is at least one part even for an empty text, so callers may read parts[0] unchecked. The
// parts are views into the caller's text and must not outlive it.
std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (;;) {
    const std::size_t at = text.find(separator);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

// This is the digit in the band file's name; messages to the user show BandNumber(digit) beside it
// as the band.
int Digit(std::string_view text) {
  const int d = Number<int>(text, "band digit");
  if (d < 1 || d > kBandCount) Usage("band digits run from 1 to 5");
  return d;
}

DigitValue ParseDigitValue(std::string_view text, const char* what) {
  const auto parts = Split(text, ':');
  if (parts.size() != 2) Usage(std::string(what) + " wants DIGIT:BYTES");
  return {Digit(parts[0]), Number<std::uint64_t>(parts[1], "byte count")};
}

// A flag or gap that is left out keeps the default of BoundaryRecord: "100:64" sets only position
// 100 and 64 scans. No digit is given, because BuildPlan adds the record to every band.
BoundaryRecord ParseBoundary(std::string_view text) {
  const auto parts = Split(text, ':');
  if (parts.size() < 2 || parts.size() > 4) Usage("--boundary wants POS:SCANS[:FLAG[:GAP]]");
  BoundaryRecord b;
  b.position = Number<std::int64_t>(parts[0], "position");
  b.scanCount = Number<std::int32_t>(parts[1], "scan count");
  if (parts.size() > 2) b.segmentFlag = Number<std::int32_t>(parts[2], "segment flag");
  if (parts.size() > 3) b.gapScans = Number<std::int64_t>(parts[3], "gap");
  return b;
}

// Sets exactly one header field and leaves the others of the patch untouched, so changing two
// fields of a record takes two --patch options. The value is a signed decimal, which allows
// negative counts and indexes to be written.
std::pair<int, RecordPatch> ParsePatch(std::string_view text) {
  const auto parts = Split(text, ':');
  if (parts.size() != 3) Usage("--patch wants DIGIT:POS:FIELD=VALUE");
  const auto assignment = Split(parts[2], '=');
  if (assignment.size() != 2) Usage("--patch wants DIGIT:POS:FIELD=VALUE");
  RecordPatch p;
  p.position = Number<std::int64_t>(parts[1], "position");
  const auto value = Number<std::int32_t>(assignment[1], "field value");
  const std::string_view field = assignment[0];
  if (field == "channelCount") {
    p.channelCount = value;
  } else if (field == "scanCount") {
    p.scanCount = value;
  } else if (field == "nominalScanCount") {
    p.nominalScanCount = value;
  } else if (field == "recordIndex") {
    p.recordIndex = value;
  } else if (field == "segmentFlag") {
    p.segmentFlag = value;
  } else {
    Usage("unknown record header field: " + std::string(field));
  }
  return {Digit(parts[0]), p};
}

// A kind matches only with the right number of parts, and anything else falls through to Usage:
// "ramp" is start 0 and step 1, "ramp:5:2" sets both, "ramp:5" is refused. A bare "sine" returns
// nullopt, meaning no content of its own.
std::optional<ChannelContent> ParseContent(std::string_view text) {
  const auto parts = Split(text, ':');
  const std::string_view kind = parts[0];
  if (kind == "sine" && parts.size() == 1) return std::nullopt;
  if (kind == "const" && parts.size() == 2) {
    return ChannelContent::Constant(Number<std::uint32_t>(parts[1], "word"));
  }
  if (kind == "ramp" && (parts.size() == 1 || parts.size() == 3)) {
    if (parts.size() == 1) return ChannelContent::Ramp(0, 1);
    return ChannelContent::Ramp(Number<std::int32_t>(parts[1], "ramp start"),
                                Number<std::int32_t>(parts[2], "ramp step"));
  }
  if (kind == "random" && parts.size() <= 2) {
    return ChannelContent::Random(parts.size() == 2 ? Number<std::uint64_t>(parts[1], "salt") : 1);
  }
  if (kind == "sine" && (parts.size() == 3 || parts.size() == 4)) {
    return ChannelContent::Sine(Decimal(std::string(parts[1]), "amplitude"),
                                Decimal(std::string(parts[2]), "frequency"),
                                parts.size() == 4 ? Decimal(std::string(parts[3]), "phase") : 0.0);
  }
  if (kind == "noise" && (parts.size() == 2 || parts.size() == 3)) {
    return ChannelContent::Noise(Decimal(std::string(parts[1]), "amplitude"),
                                 parts.size() == 3 ? Number<std::uint64_t>(parts[2], "salt") : 1);
  }
  Usage("--content wants sine[:AMPLITUDE:HZ[:PHASE]], const:WORD, ramp[:START:STEP], "
        "random[:SALT] or noise:AMPLITUDE[:SALT]");
}

// C:KIND, the content of channel C (1 to 4) alone.
std::pair<int, std::optional<ChannelContent>> ParseChannelContent(std::string_view text) {
  // Only the first colon separates the channel, since KIND has colons of its own: "2:ramp:0:5" is
  // channel 2 with "ramp:0:5".
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) Usage("--channel-content wants CHANNEL:KIND");
  const int channel = Number<int>(text.substr(0, colon), "channel");
  if (channel < 1 || channel > kChannelTypeColumns) Usage("channels run from 1 to 4");
  return {channel, ParseContent(text.substr(colon + 1))};
}

// When an option that holds one value is repeated, the last one wins; boundaries, missing bands,
// damage, patches and channel contents accumulate in the order given, which BuildPlan keeps.
Options ParseOptions(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--demo") {
      o.preset = "demo";
      continue;
    }
    if (arg == "--summary") {
      o.summary = true;
      continue;
    }
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      std::exit(0);
    }
    // Options without a value are handled above this line, so that they never consume the next
    // argument. From here on the next argument is the value, even if it starts with dashes.
    if (i + 1 >= argc) Usage("missing value after " + arg);
    const std::string v = argv[++i];
    if (arg == "--out") {
      o.out = v;
    } else if (arg == "--name") {
      o.name = v;
    } else if (arg == "--preset") {
      // The preset is built into a throwaway plan just to check its name while a usage message can
      // still be given; BuildPlan builds it again with the real directory and name.
      RecordingPlan unused;
      if (!PresetPlan(v, ".", "S01", unused)) Usage("--preset wants demo or odd-records");
      o.preset = v;
    } else if (arg == "--channels") {
      o.channels = Number<int>(v, "channel count");
      if (*o.channels < 1 || *o.channels > kChannelTypeColumns) Usage("1 to 4 channels");
    } else if (arg == "--bands") {
      // Each character is checked as a digit of its own, because BuildPlan later looks up single
      // characters in this text. Order and repeats make no difference.
      for (const char c : v)
        Digit(std::string_view(&c, 1));
      o.bands = v;
    } else if (arg == "--records") {
      o.records = Number<std::int64_t>(v, "record count");
    } else if (arg == "--scans") {
      o.scans = Number<std::int32_t>(v, "scan count");
    } else if (arg == "--boundary") {
      o.boundaries.push_back(ParseBoundary(v));
    } else if (arg == "--missing") {
      o.missing.push_back(Digit(v));
    } else if (arg == "--truncate") {
      o.truncations.push_back(ParseDigitValue(v, "--truncate"));
    } else if (arg == "--cut") {
      o.cuts.push_back(ParseDigitValue(v, "--cut"));
    } else if (arg == "--patch") {
      o.patches.push_back(ParsePatch(v));
    } else if (arg == "--content") {
      // A bare "sine" stores nullopt here, which is the same as not giving --content: the plan's
      // own content stays, and an earlier --content is dropped.
      o.content = ParseContent(v);
    } else if (arg == "--channel-content") {
      o.channelContent.push_back(ParseChannelContent(v));
    } else if (arg == "--start") {
      o.start = v;
    } else if (arg == "--size-mb") {
      o.sizeMb = Decimal(v, "size");
    } else if (arg == "--expect") {
      o.expectFile = v;
    } else if (arg == "--reply") {
      o.reply = v;
    } else {
      Usage("unknown option " + arg);
    }
  }
  if (o.out.empty()) Usage("--out DIR is required");
  return o;
}

// Layers the options over a base plan, and the order decides which one wins: the preset replaces
// the plain plan, then come channel counts, values for every band, single channels, the start
// text, the choice of bands, damage and patches, and last the size.
RecordingPlan BuildPlan(const Options& o) {
  const int channels = o.channels.value_or(4);
  RecordingPlan plan = PlainPlan(o.out, o.name, channels, 10);
  if (!o.preset.empty()) PresetPlan(o.preset, o.out, o.name, plan);
  // A preset keeps its own station row and channel counts unless --channels is given. The whole
  // row is replaced here, so this has to come before --start writes into it.
  if (!o.preset.empty() && o.channels) {
    plan.station = DefaultStationRow(channels);
    for (BandPlan& band : plan.bands)
      band.channelCount = channels;
  }
  // Record and scan counts replace those of the plan, while boundary records are added to any that
  // a preset already has. The content is repeated once per channel.
  for (BandPlan& band : plan.bands) {
    if (o.records) band.recordCount = *o.records;
    if (o.scans) band.scanCount = *o.scans;
    for (const BoundaryRecord& b : o.boundaries)
      band.boundaries.push_back(b);
    if (o.content) band.content.assign(static_cast<std::size_t>(channels), *o.content);
  }
  // A channel's own content over what every channel has: the others keep theirs.
  if (!o.channelContent.empty()) {
    // The band's content list is replaced as a whole, so it is first filled with what each channel
    // has now; otherwise setting channel 2 would lose the content of channel 1.
    for (int digit = 1; digit <= kBandCount; ++digit) {
      BandPlan& band = plan.band(digit);
      std::vector<ChannelContent> content;
      for (int c = 0; c < channels; ++c)
        content.push_back(ContentOf(plan, digit, c));
      for (const auto& [channel, given] : o.channelContent) {
        const auto c = static_cast<std::size_t>(channel - 1);
        // A channel past the plan's count is ignored: with --channels 2, "3:random" changes
        // nothing. A bare "sine" asks an empty plan for the content, so that neither --content nor
        // a preset shows through.
        if (c < content.size())
          content[c] = given ? *given : ContentOf(RecordingPlan{}, digit, channel - 1);
      }
      band.content = content;
    }
  }
  if (o.start) plan.station[StationColumn::kStartGPSTime] = ColumnValue::Text(*o.start);
  // Sets presence both ways for every band, overriding the preset. --missing is applied afterwards
  // and wins: "--bands 543 --missing 4" leaves digits 5 and 3.
  if (o.bands) {
    for (int digit = 1; digit <= kBandCount; ++digit) {
      plan.band(digit).present = o.bands->find(static_cast<char>('0' + digit)) != std::string::npos;
    }
  }
  for (const int digit : o.missing)
    plan.band(digit).present = false;
  // Truncation and cut fill separate fields of the damage, so one band can carry both; of two
  // truncations for the same digit the later one stands.
  for (const DigitValue& t : o.truncations)
    plan.band(t.digit).damage.truncateTo = t.value;
  for (const DigitValue& c : o.cuts)
    plan.band(c.digit).damage.cutBytes = c.value;
  for (const auto& [digit, patch] : o.patches)
    plan.band(digit).patches.push_back(patch);
  // Runs last so that it works on the bands, scan counts and channels as the other options left
  // them.
  if (o.sizeMb) SizeBands(plan, *o.sizeMb);
  return plan;
}

// Text is quoted so that a stored text NULL prints differently from a missing value.
std::string ValueText(const ColumnValue& v) {
  switch (v.kind) {
  case ColumnValue::Kind::kNull:
    return "NULL";
  case ColumnValue::Kind::kInteger:
    return std::to_string(v.integer);
  case ColumnValue::Kind::kReal: {
    char text[32];
    std::snprintf(text, sizeof text, "%g", v.real);
    return text;
  }
  case ColumnValue::Kind::kText:
    return "\"" + v.text + "\"";
  }
  return "?";
}

// The first loop reports what WriteRecording did, file by file; the second goes by the plan and
// names every band that has no file, from digit 5 down to 1.
void PrintWritten(const RecordingPlan& plan, const WriteResult& result) {
  for (const WrittenFile& f : result.files) {
    if (f.kind == WrittenFile::Kind::kRemoved) {
      std::printf("removed %s (band %d is missing)\n", f.path.c_str(), BandNumber(f.digit));
      continue;
    }
    if (f.kind == WrittenFile::Kind::kDatabase) {
      std::printf("wrote %s (%llu bytes): line %s, station %s, start %s\n", f.path.c_str(),
                  static_cast<unsigned long long>(f.bytes),
                  ValueText(plan.station[StationColumn::kLineName]).c_str(),
                  ValueText(plan.station[StationColumn::kStation]).c_str(),
                  ValueText(plan.station[StationColumn::kStartGPSTime]).c_str());
      continue;
    }
    std::printf("wrote %s (%llu bytes): band %d, %lld complete records%s\n", f.path.c_str(),
                static_cast<unsigned long long>(f.bytes), BandNumber(f.digit),
                static_cast<long long>(f.records),
                f.endsInsideRecord ? ", ends inside a record" : "");
  }
  for (int digit = kBandCount; digit >= 1; --digit) {
    if (!plan.band(digit).present) {
      std::printf("no file %s (band %d is missing)\n", BandFilePath(plan, digit).c_str(),
                  BandNumber(digit));
    }
  }
}

void PrintSummary(const ImportPrediction& p) {
  std::printf("import: %d channels, start %d\n", p.channels, p.startTime);
  for (const BandSummary& b : p.bands) {
    std::printf(
        "band %d (%g Hz, file digit %d): %lld of %lld records delivered (%lld boundary), "
        "%lld scans, %s\n",
        BandNumber(b.digit), BandRate(b.digit), b.digit, static_cast<long long>(b.recordsDelivered),
        static_cast<long long>(b.recordsWritten), static_cast<long long>(b.boundaryDelivered),
        static_cast<long long>(b.scansDelivered), ToString(b.end));
    for (std::size_t c = 0; c < b.channels.size(); ++c) {
      const ChannelStats& s = b.channels[c];
      // A channel that delivered no values still has its initial zeros, which would read as real
      // measurements.
      if (s.count == 0) continue;
      std::printf("  channel %zu: min %.4f max %.4f rms %.4f\n", c + 1, s.min, s.max, s.Rms());
    }
  }
}

// Returns the exit code of the program. The prediction works from the plan, and its event lines
// stream straight to the expect file instead of being collected, so a long recording needs little
// memory.
int Predict(const RecordingPlan& plan, const Options& o) {
  HostReplies replies;
  replies.replyName = o.reply;
  std::FILE* expect = nullptr;
  if (o.expectFile) {
    expect = std::fopen(o.expectFile->c_str(), "w");
    if (expect == nullptr) {
      std::fprintf(stderr, "k7synth: cannot create %s\n", o.expectFile->c_str());
      return 1;
    }
  }
  // With --summary alone there is no file and the lines are dropped. The sink is still passed,
  // because without one PredictImport would keep every line in memory.
  const EventSink sink = [expect](const std::string& line) {
    if (expect != nullptr) std::fprintf(expect, "%s\n", line.c_str());
  };
  const ImportPrediction p = PredictImport(plan, replies, sink);
  // Closing comes before the checks so that no path leaves the file open. fclose also flushes the
  // buffer, so a full disk may only show up here. When the prediction fails, the file stays with
  // the lines written so far.
  const bool closed = expect == nullptr || std::fclose(expect) == 0;
  if (!p.predictable) {
    std::fprintf(stderr, "k7synth: the host's events cannot be predicted: %s\n", p.problem.c_str());
    return 1;
  }
  if (!closed) {
    std::fprintf(stderr, "k7synth: cannot write %s\n", o.expectFile->c_str());
    return 1;
  }
  if (o.expectFile) std::printf("wrote %s: the host's events\n", o.expectFile->c_str());
  if (o.summary) PrintSummary(p);
  return 0;
}

} // namespace

// The recording is written before anything is predicted, so a failed prediction returns 1 but
// leaves the files on disk. Without --expect or --summary the prediction is skipped altogether.
int main(int argc, char** argv) {
  const Options options = ParseOptions(argc, argv);
  const RecordingPlan plan = BuildPlan(options);
  const WriteResult result = WriteRecording(plan);
  if (!result.ok) {
    std::fprintf(stderr, "k7synth: %s\n", result.error.c_str());
    return 1;
  }
  PrintWritten(plan, result);
  if (!options.expectFile && !options.summary) return 0;
  return Predict(plan, options);
}
