// Why a band ended: the one list of reasons, shared by the band stage, the diagnostics and the
// generator's predictions, each with the text under which it is reported and the stable code
// programs read it by.
#pragma once

namespace pyx {

// A band ends at its first record that cannot be read whole or fails a check; everything before
// that record has been delivered.
enum class BandEnd {
  kNotRead,             // the stage ended before this band
  kFileMissing,         // the band file cannot be opened: marked and a zero block delivered
  kEndOfFile,           // the file ended cleanly after a whole record (or was empty)
  kShortHeader,         // the file ended inside a record header
  kSequenceMismatch,    // recordIndex is not the record's position (or -1 for a boundary)
  kChannelMismatch,     // channelCount differs from the series' channel count
  kBlockBeyondFile,     // the data block is larger than what remains of the file
  kBlockTooLarge,       // the arrays for the data block cannot be allocated
  kShortBlock,          // the file ended inside a data block
  kReadError,           // the system reported a read error
  kRegistrationRefused, // the host refused the recording at band 1's first record
};

// "band file missing", "file ends inside a record header", ...
const char* ToString(BandEnd end);
// "file_missing", "short_header", ...: lower case and underscores, never changed once given.
const char* ReasonCode(BandEnd end);

} // namespace pyx
