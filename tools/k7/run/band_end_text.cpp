/*
 * Turns a band's end code and the numbers reported with it into sentences. DescribeEnd holds the
 * general wording; the host and export variants replace or prefix it where their reader needs
 * something else, and otherwise pass its text on. EndsAtRecord decides whether a record number and
 * offset are worth showing.
 */
#include "tools/k7/run/band_end_text.h"

namespace pyx::k7 {

std::string Grouped(std::uint64_t value) {
  const std::string digits = std::to_string(value);
  std::string out;
  out.reserve(digits.size() + digits.size() / 3);
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in wherever a multiple of three digits remains: in 1520 three remain at i = 1,
    // which gives "1,520". The test on i prevents a leading comma.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

std::string Grouped(std::int64_t value) {
  if (value >= 0) return Grouped(static_cast<std::uint64_t>(value));
  std::string out(1, '-');
  // Negating in unsigned arithmetic also works for the lowest 64-bit value, whose negation would
  // overflow as a signed number.
  out += Grouped(0 - static_cast<std::uint64_t>(value));
  return out;
}

const char* EndField(BandEnd end) {
  switch (end) {
  case BandEnd::kSequenceMismatch:
    return "recordIndex";
  case BandEnd::kChannelMismatch:
    return "channelCount";
  case BandEnd::kBlockBeyondFile:
  case BandEnd::kShortBlock:
    return "dataBlockBytes";
  case BandEnd::kShortHeader:
    return "headerBytes";
  default:
    return nullptr;
  }
}

// Written as exclusions, so a newly added end code counts as ending at a record unless it is
// listed here.
bool EndsAtRecord(BandEnd end) {
  return end != BandEnd::kNotRead && end != BandEnd::kFileMissing && end != BandEnd::kEndOfFile;
}

std::string DescribeEnd(const BandReport& r) {
  const std::string at = "record " + Grouped(r.endRecord) + " at byte " + Grouped(r.endOffset);
  switch (r.end) {
  case BandEnd::kNotRead:
    return "not read: the conversion ended before this band";
  case BandEnd::kFileMissing:
    return "band file missing: this band has no data, and nothing is exported for it";
  case BandEnd::kEndOfFile:
    if (r.delivered == 0)
      return "empty file: this band has no data, and nothing is exported for it";
    return "end of file after record " + Grouped(static_cast<std::int64_t>(r.delivered)) +
           ": every byte imported";
  case BandEnd::kShortHeader:
    return at + ": the file ends inside the record header, " + Grouped(r.found) + " of " +
           Grouped(r.expected) + " bytes present";
  case BandEnd::kSequenceMismatch:
    // A negative expected index is how a boundary record shows itself, so the sentence says so.
    return at + ": recordIndex is " + Grouped(r.found) + ", expected " + Grouped(r.expected) +
           (r.expected < 0 ? " (a boundary record)" : "");
  case BandEnd::kChannelMismatch:
    return at + ": channelCount is " + Grouped(r.found) + ", expected " + Grouped(r.expected);
  case BandEnd::kBlockBeyondFile:
    return at + " announces a " + Grouped(r.found) + "-byte data block; " + Grouped(r.expected) +
           " bytes remain";
  case BandEnd::kBlockTooLarge:
    return at + ": its data block cannot be allocated";
  case BandEnd::kShortBlock:
    return at + ": the file ends inside the data block, " + Grouped(r.found) + " of " +
           Grouped(r.expected) + " bytes present";
  case BandEnd::kReadError:
    return at + ": the system reported a read error";
  case BandEnd::kRegistrationRefused:
    return at + ": the recording's registration was refused, nothing after it is read";
  }
  // Reached by an end code without a case above; its plain name then stands in for a sentence.
  return at + ": " + ToString(r.end);
}

std::string DescribeEndForHost(const BandReport& r) {
  switch (r.end) {
  case BandEnd::kFileMissing:
    return "band file missing: the host receives a segment mark and two scans of zeros";
  case BandEnd::kEndOfFile:
    if (r.delivered == 0) return "empty file: nothing to deliver";
    break;
  case BandEnd::kRegistrationRefused:
    return "record " + Grouped(r.endRecord) + " at byte " + Grouped(r.endOffset) +
           ": the host refused the registration";
  default:
    break;
  }
  // Ends that read the same for the host, including a file with records read to its end, take the
  // general wording.
  return DescribeEnd(r);
}

std::string DescribeExportedEnd(const BandReport& r) {
  // Without a record to point at, the general sentence already says what was exported, so no count
  // is put before it.
  if (!EndsAtRecord(r.end)) return DescribeEnd(r);
  if (r.delivered == 0) return "nothing exported: " + DescribeEnd(r);
  return Grouped(static_cast<std::int64_t>(r.delivered)) +
         (r.delivered == 1 ? " record" : " records") + " exported, then " + DescribeEnd(r);
}

} // namespace pyx::k7
