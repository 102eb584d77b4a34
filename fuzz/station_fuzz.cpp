// Fuzzing the station side of a conversion: the input is written as a recording database (.mtb)
// of its own, read with ReadStationRecord, turned into a series header with FillSeriesHeader and
// read back, and then converted once more through RecordingConverter with no band files beside
// it. Every path must release the database handles and keep the header within its rules. Slices
// of the input also go straight to the start-time, gain-ratio and hundredths conversions (the
// start time's count in full too, whose low 32 bits must be the header's second).
//
// Any broken rule prints what was broken and aborts, which is what the fuzzer reports.
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "bands/byte_source.h"
#include "bytes/little_endian.h"
#include "contract/host_table.h"
#include "contract/pyx_host.h"
#include "fuzz/fuzz_check.h"
#include "import/convert_file.h"
#include "station/header_population.h"
#include "station/series_header.h"
#include "station/station_reader.h"
#include "station/station_record.h"
#include "text/fixed_text.h"

namespace pyx {
namespace {

namespace fs = std::filesystem;
namespace sh = series_header;

// Characters in the blank-padded entry at the end of SourcePath, and in the output name given to
// ConvertFile.
constexpr std::size_t kEntryWidth = 512;
constexpr std::string_view kEntry = "S01.mtb";
// Serves twice: the band count that the header must state, and the number of Open calls and of
// mark-and-block pairs expected when the recording has at least one channel.
constexpr int kBands = 5;

// A rule with no values to show prints (0, 0). Being noreturn, this also lets the non-void members
// of NoBandFiles and HostRegisterSeries end without a return statement.
[[noreturn]] void Broken(const char* rule, long long a = 0, long long b = 0) {
  fuzz::Broken("station", rule, a, b);
}

void Require(bool holds, const char* rule, long long a = 0, long long b = 0) {
  fuzz::Require("station", holds, rule, a, b);
}

// ---- the conversions on slices of the input -----------------------------------------------------

// Fields of a start-time text in fixed columns, 0-based: year, month, day, hour, minute, second.
struct Column {
  std::size_t first;
  std::size_t width;
};
// In 2024-03-05 06:07:08 the fields end at column 19, so 19 characters are the shortest text that
// can pass. The separator columns 4, 7, 10, 13 and 16 are not looked at.
constexpr Column kTimeColumns[] = {{0, 4}, {5, 2}, {8, 2}, {11, 2}, {14, 2}, {17, 2}};

// Days from 1970-01-01 to the first of the month, proleptic Gregorian calendar.
std::int64_t DaysToMonth(std::int64_t year, std::int64_t month) {
  // January and February count as the last months of the year before, which puts the leap day at
  // the end of the counted year, where it shifts no later month.
  year -= month <= 2 ? 1 : 0;
  // Integer division rounds toward zero, so a negative year is moved down by 399 first: year -1
  // belongs to era -1, not 0.
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const std::int64_t yearOfEra = year - era * 400;
  // Days before the month in a year that starts in March: March gives 2 / 5 = 0, April 155 / 5 =
  // 31, May 308 / 5 = 61.
  const std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5;
  const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  // 719468 is the count from 0000-03-01 to 1970-01-01. For January 1970 the sum is 4 * 146097 +
  // 135080 = 719468, so the result is 0.
  return era * 146097 + dayOfEra - 719468;
}

// The seconds of a text whose six fields are all digits, with a Gregorian year (1600 on) and a
// month 1 to 12; day, hour, minute and second add on linearly whatever their value.
std::optional<std::int32_t> PlainStartSeconds(std::string_view text) {
  std::int64_t v[6] = {};
  for (int f = 0; f < 6; ++f) {
    const Column c = kTimeColumns[f];
    // Tested for each field before its characters are read, so a short text ends here instead of
    // being read past its end. Characters after the last field are ignored.
    if (text.size() < c.first + c.width) return std::nullopt;
    for (std::size_t i = c.first; i < c.first + c.width; ++i) {
      if (text[i] < '0' || text[i] > '9') return std::nullopt;
      v[f] = v[f] * 10 + (text[i] - '0');
    }
  }
  if (v[0] < 1600 || v[1] < 1 || v[1] > 12) return std::nullopt;
  // The month's first day is already counted, hence the - 1: 1970-01-02 00:00:10 gives (0 + 2 - 1)
  // * 86400 + 10 = 86410.
  const std::int64_t seconds =
      (DaysToMonth(v[0], v[1]) + v[2] - 1) * 86400 + v[3] * 3600 + v[4] * 60 + v[5];
  // Keeps the low 32 bits, so late dates wrap instead of being refused: 2038-01-19 03:14:08 is
  // 2147483648 seconds and comes out as -2147483648.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(seconds)));
}

void CheckStartTime(std::string_view text) {
  const std::optional<std::int32_t> seconds = StartTimeSeconds(text);
  Require(StartTimeSeconds(text) == seconds, "StartTimeSeconds answers differently twice");
  const std::optional<std::int64_t> full = StartTimeSeconds64(text);
  Require(full.has_value() == seconds.has_value(), "StartTimeSeconds64 reads another text");
  if (full) {
    const auto low = static_cast<std::int32_t>(static_cast<std::uint32_t>(*full));
    Require(low == *seconds, "StartTimeSeconds64's low 32 bits differ", low, *seconds);
  }
  const std::optional<std::int32_t> plain = PlainStartSeconds(text);
  if (!plain) return;
  Require(seconds.has_value(), "StartTimeSeconds refuses a plain date");
  Require(*seconds == *plain, "StartTimeSeconds differs from the calendar", *seconds, *plain);
}

// n/1 for a gain n, 1/n for -n, 1/1 for 0, clamped to 32766/1 and 1/32766.
std::uint32_t ExpectedGainRatio(std::int32_t gain) {
  constexpr std::int32_t kLargest = 32766;
  // Clamping comes before the sign is used: negating the smallest 32-bit integer would overflow,
  // and a value up to 32766 fits in its 16-bit half without touching the top bit.
  const std::int32_t g = std::clamp(gain, -kLargest, kLargest);
  // The numerator sits in the low 16 bits and the denominator in the 15 bits above them, under a
  // set top bit. Gain 8 gives 0x80010008, gain -8 gives 0x80080001.
  if (g > 0) return 0x80010000u | static_cast<std::uint32_t>(g);
  if (g == 0) return 0x80010001u;
  return 0x80000001u | (static_cast<std::uint32_t>(-g) << 16);
}

// Runs before any file is written, so these conversions see raw bytes that need not form a
// database. An empty input still checks the empty text, while both loops do nothing.
void CheckSlices(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  CheckStartTime(bytes.substr(0, 40));
  // The same bytes again through a text of width 32, the width ReadDirect requires of the record's
  // startGPSTime.
  FixedText startText(32);
  Assign(startText, bytes);
  CheckStartTime(startText.view());
  // The last 19 characters are exactly one full start time. With a size of 19 the first slice has
  // already covered them, so the test asks for more.
  if (size > 19) CheckStartTime(bytes.substr(size - 19));

  // At most 16 gains from the first 64 bytes. A remainder of fewer than 4 bytes is skipped, which
  // keeps GetLE32 inside the input.
  for (std::size_t at = 0; at + 4 <= std::min<std::size_t>(size, 64); at += 4) {
    const auto gain = static_cast<std::int32_t>(GetLE32(data + at));
    Require(GainRatio(gain) == ExpectedGainRatio(gain), "GainRatio differs", gain, GainRatio(gain));
  }
  for (std::size_t at = 0; at + 8 <= std::min<std::size_t>(size, 64); at += 8) {
    // Taking the bits as they are lets the input reach NaNs, infinities and denormals. For values
    // other than NaN the check is just that Hundredths returns.
    const double x = std::bit_cast<double>(GetLE64(data + at));
    const std::int16_t h = Hundredths(x);
    Require(!std::isnan(x) || h == 0, "Hundredths of NaN is not 0", h);
  }
}

// ---- the database file --------------------------------------------------------------------------

// The input as a database file in a folder of its own, removed when the run ends. Reading it
// must leave the folder as it was: the one file, unchanged.
class TemporaryDatabase {
public:
  // The process id keeps fuzzers running side by side apart, and the counter separates the runs
  // within one process.
  TemporaryDatabase(const std::uint8_t* data, std::size_t size) {
    static unsigned long runs = 0;
    folder_ = fs::temp_directory_path() /
              ("pyx_station_fuzz_" + std::to_string(::getpid()) + "_" + std::to_string(runs++));
    std::error_code error;
    // A folder of the same name may remain from an aborted process whose id was reused. It has to
    // go first, because create_directory returns false for a folder that already exists.
    fs::remove_all(folder_, error);
    Require(fs::create_directory(folder_, error), "cannot make the temporary folder");
    std::ofstream out(folder_ / std::string(kEntry), std::ios::binary);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    // Closing flushes the buffer, so a write that fails only at that point still shows in the
    // stream state tested next.
    out.close();
    Require(out.good(), "cannot write the temporary database");
  }
  // The folder holds the database file alone, with the bytes it was written with.
  void CheckUntouched(const std::uint8_t* data, std::size_t size) const {
    int entries = 0;
    for (const auto& entry : fs::directory_iterator(folder_)) {
      ++entries;
      Require(entry.path().filename() == kEntry, "the read left a file beside the database");
    }
    // Names in a folder are unique and other names have already aborted in the loop, so the count
    // here is 1, or 0 when the file has vanished.
    Require(entries == 1, "the database file is gone", entries);
    std::ifstream in(folder_ / std::string(kEntry), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Sizes are compared first so that memcmp cannot run past the shorter of the two buffers.
    Require(bytes.size() == size && std::memcmp(bytes.data(), data, size) == 0,
            "the read changed the database file", static_cast<long long>(bytes.size()),
            static_cast<long long>(size));
  }
  // The error_code overload reports a failed removal without throwing, which in a destructor would
  // end the program. After a broken rule abort skips this destructor, so the folder stays behind
  // with its input.
  ~TemporaryDatabase() {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  // A copy would share the folder, and the first of the two to be destroyed would remove it under
  // the other.
  TemporaryDatabase(const TemporaryDatabase&) = delete;
  TemporaryDatabase& operator=(const TemporaryDatabase&) = delete;

  // The recording path as the converter receives it: the folder, then the blank-padded entry.
  std::string SourcePath() const {
    std::string entry(kEntry);
    // S01.mtb has 7 characters, so 505 blanks follow it.
    entry.resize(kEntryWidth, kBlank);
    return folder_.string() + "/" + entry;
  }

private:
  fs::path folder_;
};

// ---- the station row and its header -------------------------------------------------------------

StationRecord Sentinel() {
  // Gives a recognisable value to the fields that SameRecord compares, so that ReadDirect can tell
  // whether a failed read wrote to the record. A field added to one of the two functions belongs
  // in the other too.
  StationRecord r;
  Assign(r.lineName, "sentinel");
  r.station = r.hxSensorSN = r.hySensorSN = r.hzSensorSN = r.eGain = r.hGain = -99;
  r.exAzimuth = r.exLength = r.exAC = r.exDC = r.exRes = -99.0;
  r.eyLength = r.eyAC = r.eyDC = r.eyRes = -99.0;
  for (std::int32_t& t : r.channelType)
    t = -99;
  Assign(r.startGPSTime, "sentinel");
  return r;
}

bool SameRecord(const StationRecord& a, const StationRecord& b) {
  // Doubles are compared by their bits: with == a NaN would differ from itself, and +0.0 would
  // pass for -0.0.
  const auto same = [](double x, double y) {
    return std::bit_cast<std::uint64_t>(x) == std::bit_cast<std::uint64_t>(y);
  };
  return a.lineName.view() == b.lineName.view() && a.station == b.station &&
         same(a.exAzimuth, b.exAzimuth) && same(a.exLength, b.exLength) && same(a.exAC, b.exAC) &&
         same(a.exDC, b.exDC) && same(a.exRes, b.exRes) && same(a.eyLength, b.eyLength) &&
         same(a.eyAC, b.eyAC) && same(a.eyDC, b.eyDC) && same(a.eyRes, b.eyRes) &&
         a.hxSensorSN == b.hxSensorSN && a.hySensorSN == b.hySensorSN &&
         a.hzSensorSN == b.hzSensorSN &&
         std::equal(std::begin(a.channelType), std::end(a.channelType),
                    std::begin(b.channelType)) &&
         a.eGain == b.eGain && a.hGain == b.hGain && a.startGPSTime.view() == b.startGPSTime.view();
}

// The handles after a read: the connection always released; the statement too, except after a
// failed step, whose finalize repeats the step's error and so keeps the (released) handle.
void CheckHandles(const StationDatabase& db, StationReadResult result) {
  Require(db.connection == nullptr, "the database connection is left open",
          static_cast<long long>(result));
  // A null statement is in order after any result. A kept one is accepted for the three results
  // below, so a successful read must have released both handles.
  if (db.statement == nullptr) return;
  Require(result == StationReadResult::kStepFailed || result == StationReadResult::kOverBudget ||
              result == StationReadResult::kOutOfMemory,
          "the statement handle is kept after anything but a failed step",
          static_cast<long long>(result));
}

// A channel type of 1 or more counts as a channel; 0 and negative values do not. Types 1, 0, 3
// give 2.
std::int32_t CountChannels(const StationRecord& r) {
  return static_cast<std::int32_t>(std::count_if(std::begin(r.channelType), std::end(r.channelType),
                                                 [](std::int32_t t) { return t >= 1; }));
}

// Checks a filled header against the row it came from. ReadDirect calls it after a successful
// read, and the converter's header is later compared with the one checked here.
void CheckHeader(const StationRecord& r, const std::uint8_t* header) {
  const std::int32_t n = GetInt16(header, sh::kNumChannels);
  Require(n >= 0 && n <= 4, "the header's channel count is outside 0..4", n);
  Require(n == CountChannels(r), "the header's channel count differs from the row's", n);
  const std::int32_t t = GetInt32(header, sh::kStartTime);
  // A start text that StartTimeSeconds refuses must appear in the header as 0.
  Require(t == StartTimeSeconds(r.startGPSTime.view()).value_or(0),
          "the header's start differs from the row's start text", t);
  Require(std::memcmp(header + sh::kHeaderTag, sh::kFilledTag.data(), sh::kHeaderTagWidth) == 0,
          "the header's tag is not that of a filled block");
  Require(std::memcmp(header + sh::kEndMark, sh::kEndMarkText.data(), sh::kEndMarkWidth) == 0,
          "the header lost its end mark");
  Require(GetInt16(header, sh::kBandCount) == kBands, "the header's band count is not 5");
  for (int k = 0; k < sh::kSlotCount; ++k) {
    const std::int32_t inUse = GetInt16(header + sh::SlotOffset(k), sh::kInUse);
    // Used slots stand together at the front, whichever of the row's channel types were set: with
    // 2 channels, slots 0 and 1 hold -1 and the rest 0.
    Require(inUse == (k < n ? -1 : 0), "a channel slot's use differs from the channel count", k,
            inUse);
  }
}

// ---- the converter with no band files -----------------------------------------------------------

class NoBandFiles final : public ByteSource {
public:
  bool Open(std::string_view) override {
    ++opens;
    return false;
  }
  std::uint64_t Size() const override { Broken("size of a band file that is not open"); }
  ReadResult Read(void*, std::size_t) override { Broken("read from a band file that is not open"); }
  bool Seek(std::uint64_t) override { Broken("seek in a band file that is not open"); }
  void Close() override { Broken("close of a band file that is not open"); }
  int opens = 0;
};

struct ConverterHost {
  std::int32_t channels = 0;
  std::int32_t start = 0;
  int calls = 0; // every band brings a mark, then a zero block
};
// The host functions are plain function pointers with no context argument, so expectations and
// call count live in a global, which ConvertWithoutBands resets before each conversion.
ConverterHost g_host;

std::int32_t HostPutSamples(const float* samples, std::int32_t channels, std::int32_t scans) {
  // Marks arrive on even counts and blocks on odd ones, so the parity of calls enforces strict
  // alternation.
  Require(g_host.calls % 2 == 1, "PutSamples without its mark", g_host.calls);
  ++g_host.calls;
  Require(samples != nullptr, "PutSamples with a null block");
  Require(channels == g_host.channels && scans == 2, "the zero block has other extents", channels,
          scans);
  for (std::int32_t i = 0; i < channels * scans; ++i) {
    // Compared as bits because -0.0 == 0.0 holds, and a block of negative zeros must fail.
    Require(std::bit_cast<std::uint32_t>(samples[i]) == 0, "the zero block is not all +0.0", i);
  }
  return 0;
}

std::int32_t HostMarkSegment(std::int32_t band, std::int32_t seconds, std::int32_t zero,
                             std::int32_t flag) {
  Require(g_host.calls % 2 == 0, "two marks without a block between", g_host.calls);
  ++g_host.calls;
  // The count already includes this mark: the first gives 1 / 2 + 1 = 1, the second, at 3 calls,
  // gives 2, and the fifth, at 9, gives 5.
  Require(band == g_host.calls / 2 + 1, "a missing band marked out of order", band);
  Require(seconds == g_host.start && zero == 0 && flag == 0, "a missing band's mark differs",
          seconds, flag);
  return 0;
}

std::int32_t HostRegisterSeries(const std::uint8_t*, char*, std::int32_t, const double*,
                                const char*) {
  Broken("RegisterSeries without a band 1 file");
}

// What ReadDirect found, used as the expected outcome of the conversion. The header stays all zero
// when the read failed.
struct DirectRead {
  StationReadResult result = StationReadResult::kRead;
  SeriesHeader header{};
};

void ConvertWithoutBands(const std::string& sourcePath, const DirectRead& direct) {
  PYX_HOST host;
  Require(BindHost(host, {.putSamples = &HostPutSamples,
                          .registerSeries = &HostRegisterSeries,
                          .markSegment = &HostMarkSegment}) == 0,
          "the host table is refused");

  ConverterState state;
  NoBandFiles source;
  const bool read = direct.result == StationReadResult::kRead;
  g_host = ConverterHost{};
  // Expectations come from the directly built header and must be set before ConvertFile runs,
  // since the host functions compare against them during the call.
  g_host.channels = read ? GetInt16(direct.header.data(), sh::kNumChannels) : 0;
  g_host.start = read ? GetInt32(direct.header.data(), sh::kStartTime) : 0;
  RecordingConverter converter(host, state, source);
  FixedText outputName(kEntryWidth);
  // Starts with text in it, so that a blank name afterwards proves the conversion cleared it.
  Assign(outputName, "previous recording");
  converter.ConvertFile(sourcePath, outputName);

  const ConversionReport& report = state.report;
  Require(!report.interrupted, "the conversion was interrupted");
  Require(report.station == direct.result, "the converter reads the station otherwise",
          static_cast<long long>(report.station), static_cast<long long>(direct.result));
  CheckHandles(state.database, report.station);
  Require(TrimmedLength(outputName) == 0, "OutputName is not blank without a registration");
  Require(report.headerBuilt == read, "a header built without a station row");
  if (!read) {
    Require(g_host.calls == 0 && source.opens == 0, "band-stage work without a station row");
    return;
  }
  Require(state.header == direct.header, "the converter's header differs from the direct one");
  Require(report.channels == g_host.channels && report.start == g_host.start,
          "the converter reads back another N or T", report.channels, report.start);
  // Without channels no band file is tried and the host is not called. With at least one, 5 failed
  // opens bring 5 marks and 5 zero blocks, 10 calls in all.
  const int bands = g_host.channels >= 1 ? kBands : 0;
  Require(source.opens == bands, "band files opened", source.opens, bands);
  Require(g_host.calls == 2 * bands, "host calls for the missing bands", g_host.calls, 2 * bands);
}

DirectRead ReadDirect(const std::string& sourcePath) {
  DirectRead direct;
  StationDatabase db;
  StationRecord record = Sentinel();
  direct.result = ReadStationRecord(sourcePath, db, record);
  // A result for which ToString answers with a question mark counts as one without a name.
  Require(std::string_view(ToString(direct.result)) != "?", "an unnamed read result",
          static_cast<long long>(direct.result));
  CheckHandles(db, direct.result);
  Require(record.lineName.width() == 24 && record.startGPSTime.width() == 32,
          "the record's texts changed width");
  if (direct.result != StationReadResult::kRead) {
    Require(SameRecord(record, Sentinel()), "a failed read changed the record",
            static_cast<long long>(direct.result));
    return direct;
  }
  // Filled with a non-zero pattern first: a byte that FillSeriesHeader leaves unwritten keeps 0xCD
  // and can show up when this header is compared with the converter's.
  direct.header.fill(0xCD);
  FillSeriesHeader(record, direct.header);
  CheckHeader(record, direct.header.data());
  return direct;
}

} // namespace
} // namespace pyx

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pyx;
  CheckSlices(data, size);
  // Must outlive both reads, as its destructor removes the file they open. The direct read goes
  // first because the conversion is judged by it, and the folder is inspected after both.
  const TemporaryDatabase database(data, size);
  const std::string sourcePath = database.SourcePath();
  const DirectRead direct = ReadDirect(sourcePath);
  ConvertWithoutBands(sourcePath, direct);
  database.CheckUntouched(data, size);
  return 0;
}
