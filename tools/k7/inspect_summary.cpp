/*
 * Builds the CSV header and one matching line per recording. The header takes its band columns
 * from kBands and the line takes its values from the inspection's bands, so both must have the
 * same bands in the same order for the columns to line up.
 */
#include "tools/k7/inspect_summary.h"

#include "tools/k7/band_table.h"
#include "tools/k7/inspect_report.h"
#include "tools/k7/utc_time.h"

namespace pyx::k7 {

std::string CsvField(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (const char c : text) {
    // A quote is written twice: a"b becomes "a""b".
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

std::string SummaryHeader() {
  std::string h = "path,line,station,start";
  for (const BandInfo& b : kBands) {
    const std::string band = "band" + std::to_string(b.band);
    h += "," + band + "_seconds," + band + "_end";
  }
  return h + ",skipped\n";
}

// A skipped recording gives an empty field before the end is looked at. A file read to its end
// without a record is "empty", not "whole".
std::string BandOutcome(const Inspection& inspection, const BandInspection& band) {
  if (!inspection.SkipReason().empty()) return "";
  switch (band.report.end) {
  case BandEnd::kNotRead:
    return "not read";
  case BandEnd::kFileMissing:
    return "missing";
  case BandEnd::kEndOfFile:
    return band.report.delivered == 0 ? "empty" : "whole";
  default:
    return "ended early";
  }
}

namespace {

// The seconds a band delivered; empty where it has no file or was not read.
std::string BandSeconds(const Inspection& inspection, const BandInspection& band) {
  // An opened file without scans still gives "0", distinct from the empty field.
  if (!inspection.SkipReason().empty() || !band.seen.opened) return "";
  return Seconds(static_cast<double>(band.seen.scans) / Band(band.band).rate);
}

} // namespace

std::string SummaryLine(const Inspection& in) {
  std::string line = CsvField(in.path);
  if (in.header) {
    line += "," + CsvField(in.header->line) + "," + std::to_string(in.header->station) + "," +
            UtcIso(in.header->start);
  } else {
    // Three empty fields for line, station and start keep the later columns in place.
    line += ",,,";
  }
  for (const BandInspection& b : in.bands)
    line += "," + BandSeconds(in, b) + "," + BandOutcome(in, b);
  return line + "," + CsvField(in.SkipReason()) + "\n";
}

} // namespace pyx::k7
