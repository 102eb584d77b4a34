#include "bands/band_end.h"

namespace pyx {

const char* ToString(BandEnd end) {
  switch (end) {
  case BandEnd::kNotRead:
    return "not read";
  case BandEnd::kFileMissing:
    return "band file missing";
  case BandEnd::kEndOfFile:
    return "end of file";
  case BandEnd::kShortHeader:
    return "file ends inside a record header";
  case BandEnd::kSequenceMismatch:
    return "record index mismatch";
  case BandEnd::kChannelMismatch:
    return "channel count mismatch";
  case BandEnd::kBlockBeyondFile:
    return "data block larger than the rest of the file";
  case BandEnd::kBlockTooLarge:
    return "data block cannot be allocated";
  case BandEnd::kShortBlock:
    return "file ends inside a data block";
  case BandEnd::kReadError:
    return "read error";
  case BandEnd::kRegistrationRefused:
    return "registration refused";
  }
  return "?";
}

} // namespace pyx
