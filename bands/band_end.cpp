// The texts and codes of the reasons a band ends, one row per reason.
#include "bands/band_end.h"

namespace pyx {

namespace {

struct ReasonNames {
  const char* text;
  const char* code;
};

// Every reason has its row, so none lacks a text or a code: a case left out does not compile.
#pragma GCC diagnostic push
#pragma GCC diagnostic error "-Wswitch"
constexpr ReasonNames NamesOf(BandEnd end) {
  // clang-format off
  switch (end) {
  case BandEnd::kNotRead:              return {"not read",                                    "not_read"};
  case BandEnd::kFileMissing:          return {"band file missing",                           "file_missing"};
  case BandEnd::kEndOfFile:            return {"end of file",                                 "end_of_file"};
  case BandEnd::kShortHeader:          return {"file ends inside a record header",            "short_header"};
  case BandEnd::kSequenceMismatch:     return {"record index mismatch",                       "sequence_mismatch"};
  case BandEnd::kChannelMismatch:      return {"channel count mismatch",                      "channel_mismatch"};
  case BandEnd::kBlockBeyondFile:      return {"data block larger than the rest of the file", "block_beyond_file"};
  case BandEnd::kBlockTooLarge:        return {"data block cannot be allocated",              "block_too_large"};
  case BandEnd::kShortBlock:           return {"file ends inside a data block",               "short_block"};
  case BandEnd::kReadError:            return {"read error",                                  "read_error"};
  case BandEnd::kRegistrationRefused:  return {"registration refused",                        "registration_refused"};
  }
  // clang-format on
  return {"?", "unknown"};
}
#pragma GCC diagnostic pop

} // namespace

const char* ToString(BandEnd end) {
  return NamesOf(end).text;
}

const char* ReasonCode(BandEnd end) {
  return NamesOf(end).code;
}

} // namespace pyx
