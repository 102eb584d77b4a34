// How a band ended, in words: where (the record number and the byte offset of its header in the
// band file) and why (the field checked, the value found and the value expected), from the band
// stage's own report.
#pragma once

#include <string>

#include "bands/band_stage.h"

namespace pyx::k7 {

// The field whose check ended the band ("recordIndex", "channelCount", "dataBlockBytes",
// "headerBytes"), or nullptr when the end is not a failed check of a value.
const char* EndField(BandEnd end);

// Whether the band ended at a record (its number and offset mean something).
bool EndsAtRecord(BandEnd end);

// One sentence for the user of the recording and its exports, for example "record 5 at byte
// 1,520: recordIndex is 9, expected 4", or "band file missing: this band has no data, and
// nothing is exported for it".
std::string DescribeEnd(const BandReport& report);

// The same end as the host meets it, where that differs: "band file missing: the host receives a
// segment mark and two scans of zeros", "empty file: nothing to deliver", "... the host refused
// the registration".
std::string DescribeEndForHost(const BandReport& report);

// DescribeEnd with what the export holds of the band, for a band that ended at a record:
// "29 records exported, then record 30 at byte ...", or "nothing exported: record 1 at byte ...".
std::string DescribeExportedEnd(const BandReport& report);

// 1520 -> "1,520".
std::string Grouped(std::int64_t value);
std::string Grouped(std::uint64_t value);

} // namespace pyx::k7
