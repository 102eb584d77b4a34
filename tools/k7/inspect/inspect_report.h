// k7 inspect's two forms of the same report: text for a person, one JSON document for scripts
// (its fields are described in docs/k7-inspect-json.md).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/k7/run/recording_inspection.h"
#include "tools/k7/run/stored_text.h"

namespace pyx::k7 {

// Every time shown outside the host's section is moved by `clockOffset` seconds (the correction
// of a known offset of the instrument's clock); the host's section shows what the host receives.
std::string InspectText(const Inspection& inspection, std::int64_t clockOffset = 0);
nlohmann::ordered_json InspectJson(const Inspection& inspection, std::int64_t clockOffset = 0);

// A band's gaps and overlaps in a few words without a comma ("no gap; no overlap", "1 gap of
// 7.2 s; no overlap"), for a line of a summary; empty for a band that delivered no segment.
std::string BandJoinSummary(const BandInspection& band);

// Seconds with at most nine decimals, trailing zeros removed: 119.466666667, 0.2, 60.
std::string Seconds(double seconds);

} // namespace pyx::k7
