#include "tools/k7/export/formats/mseed_record_start.h"

#include <libmseed.h>

#include <cstddef>
#include <cstring>

namespace pyx::k7 {
namespace {

// The record's header is in the byte order the writer asks of libmseed (big-endian, as archives
// expect); the offsets come from libmseed's own layout of the fixed section.
// clang-format off
//   offset                                   width  field
//   offsetof(fsdh_s, start_time)             10     BTIME: year, day, hour, min, sec, unused, fract
//   offsetof(fsdh_s, numsamples)             2      samples in the record
//   offsetof(fsdh_s, blockette_offset)       2      the first blockette (0: none)
//   blockette + 0                            2      blockette type
//   blockette + 2                            2      the next blockette (0: none)
//   blockette + 4 + offsetof(blkt_1001_s, usec)  1  Blockette 1001's microseconds
// clang-format on
constexpr std::size_t kStartAt = offsetof(fsdh_s, start_time);
constexpr std::size_t kSamplesAt = offsetof(fsdh_s, numsamples);
constexpr std::size_t kFirstBlocketteAt = offsetof(fsdh_s, blockette_offset);
constexpr std::size_t kBlocketteHeaderBytes = 4;
constexpr std::size_t kUsecInBlockette1001 = kBlocketteHeaderBytes + offsetof(blkt_1001_s, usec);
static_assert(kStartAt == 20 && kSamplesAt == 30 && kFirstBlocketteAt == 46);
static_assert(sizeof(BTime) == 10 && kUsecInBlockette1001 == 5);

std::uint16_t Read16(const char* at) {
  const auto* b = reinterpret_cast<const unsigned char*>(at);
  return static_cast<std::uint16_t>(b[0] << 8 | b[1]);
}

void Write16(char* at, std::uint16_t v) {
  at[0] = static_cast<char>(v >> 8);
  at[1] = static_cast<char>(v & 0xFF);
}

} // namespace

int RecordSampleCount(const char* record) {
  return Read16(record + kSamplesAt);
}

bool SetRecordStart(char* record, int length, std::int64_t micros) {
  std::size_t at = Read16(record + kFirstBlocketteAt);
  std::size_t usecAt = 0;
  for (int hops = 0; at != 0 && hops < 32; ++hops) {
    if (at + kUsecInBlockette1001 >= static_cast<std::size_t>(length)) return false;
    if (Read16(record + at) == 1001) {
      usecAt = at + kUsecInBlockette1001;
      break;
    }
    at = Read16(record + at + 2);
  }
  if (usecAt == 0) return false;
  hptime_t tenths = 0; // of a millisecond, as a time in microseconds
  int8_t usec = 0;
  ms_hptime2tomsusecoffset(static_cast<hptime_t>(micros), &tenths, &usec);
  BTime t{};
  ms_hptime2btime(tenths, &t);
  char* b = record + kStartAt;
  Write16(b, t.year);
  Write16(b + 2, t.day);
  b[4] = static_cast<char>(t.hour);
  b[5] = static_cast<char>(t.min);
  b[6] = static_cast<char>(t.sec);
  b[7] = static_cast<char>(t.unused);
  Write16(b + 8, t.fract);
  record[usecAt] = static_cast<char>(usec);
  return true;
}

} // namespace pyx::k7
