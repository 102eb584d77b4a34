// report.json: the report's figures for scripts (docs/k7-report.md has every field), as text
// written in pieces (json_text.h): a band's object as soon as its figures are read, a
// recording's once all its bands are, the channels that look wrong last; the document is
//   {"recordings":[RECORDING,...],"window":{"start":...,"end":...},"suspect_channels":[...]}
// Numbers are the shortest text that reads back as the same double; NaN and the infinities are
// null. Every text is valid text (run/valid_text.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/k7/report/survey_figures.h"
#include "tools/k7/report/suspect_channels.h"

namespace pyx::k7 {

// The object of band `b` of recording `r`, every frequency bin of it; `windowed` where the
// figures take a time window's samples only.
std::string BandJsonText(const RecordingSection& r, const BandSection& b, std::int64_t clockOffset,
                         bool windowed);

// The object of recording `r` around its bands' objects (BandJsonText, in its bands' order,
// separated by commas): `head`, the bands, `tail`; a skipped recording's is `head` alone.
struct RecordingJsonParts {
  std::string head;
  std::string tail; // empty: the recording has no bands' objects
};
RecordingJsonParts RecordingJson(const RecordingSection& r, std::int64_t clockOffset);

// What comes before the first recording's object and between two.
inline constexpr const char* kReportJsonStart = "{\"recordings\":[";
inline constexpr const char* kReportJsonBetween = ",";

// What follows the last recording's object: the figures' time window, the channels that look
// wrong, and the document's end.
std::string ReportJsonEnd(const std::vector<RecordingSection>& survey,
                          const std::vector<SuspectChannel>& suspects, const TimeWindow& window);

} // namespace pyx::k7
