#include "tools/k7/inspect/inspect_summary.h"

#include <vector>

#include "tools/k7/inspect/inspect_report.h"
#include "tools/k7/run/band_table.h"
#include "tools/k7/run/utc_time.h"

namespace pyx::k7 {

std::string CsvField(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

std::string SummaryHeader() {
  std::string h = "path,line,station,start";
  for (const BandInfo& b : kBands) {
    const std::string band = "band" + std::to_string(b.band);
    h += "," + band + "_seconds," + band + "_end," + band + "_gaps";
  }
  return h + ",skipped\n";
}

namespace {

// How a band ended, in a word for the log.
std::string BandOutcome(const BandInspection& band) {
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

// The seconds a band delivered; empty where it has no file.
std::string BandSeconds(const BandInspection& band) {
  if (!band.seen.opened) return "";
  return Seconds(static_cast<double>(band.seen.scans) / Band(band.band).rate);
}

} // namespace

std::string SummaryLine(const Inspection& in, ReplacedTexts& replaced, std::int64_t clockOffset) {
  std::vector<std::string> fields = {CsvField(replaced.Valid(in.path, "path")), "", "", ""};
  if (in.header) {
    fields[1] = CsvField(replaced.Valid(in.header->line, "line"));
    // The station number the host receives (the header's 32-bit reading of the stored value);
    // k7 inspect shows the value as stored beside it.
    fields[2] = std::to_string(in.header->station);
    fields[3] = UtcIso(in.header->start.seconds + clockOffset);
  }
  const std::string skipped = in.SkipReason();
  for (const BandInspection& b : in.bands) {
    fields.push_back(skipped.empty() ? BandSeconds(b) : "");
    fields.push_back(skipped.empty() ? BandOutcome(b) : "");
    fields.push_back(skipped.empty() ? BandJoinSummary(b) : "");
  }
  fields.push_back(CsvField(replaced.Valid(skipped, "skipped")));
  std::string line;
  for (std::size_t k = 0; k < fields.size(); ++k) {
    if (k > 0) line += ',';
    line += fields[k];
  }
  return line + "\n";
}

} // namespace pyx::k7
