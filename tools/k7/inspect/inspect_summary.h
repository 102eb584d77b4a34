// k7 inspect --summary: one CSV line per recording for a field log, after a header line: where
// the recording is, its line, station and start, per band how many seconds it delivered, how it
// ended and its gaps and overlaps between segments, and why it was skipped. Fields are quoted as
// RFC 4180 has it (a field holding a comma, a double quote or a line break is enclosed in double
// quotes, each of its double quotes doubled), so a line name of any text stays one field.
#pragma once

#include <cstdint>
#include <string>

#include "tools/k7/run/recording_inspection.h"
#include "tools/k7/run/valid_text.h"

namespace pyx::k7 {

// "path,line,station,start,band1_seconds,band1_end,band1_gaps,...,band5_gaps,skipped\n"
std::string SummaryHeader();

// The recording's line, ending in "\n". A band's end is a word for the log: "whole" (every byte
// imported), "ended early" (at a damaged or cut record), "missing" (no band file), "empty" (a band
// file without a record), "not read" (the import stopped before it). A skipped recording's band
// fields are empty. The start is moved by `clockOffset` seconds, as every time inspect shows.
// Every text field is valid text (valid_text.h); `replaced` gets those that had to be made so, by
// their column's name.
std::string SummaryLine(const Inspection& inspection, ReplacedTexts& replaced,
                        std::int64_t clockOffset = 0);

// A CSV field as RFC 4180 has it: as it is, or in double quotes with each double quote doubled
// where it holds a comma, a double quote, a carriage return or a line feed.
std::string CsvField(const std::string& text);

} // namespace pyx::k7
