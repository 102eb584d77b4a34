// report.json: the report's figures for scripts (docs/k7-report.md has every field). Numbers are
// written as nlohmann's serialiser writes doubles, the shortest text that reads back as the same
// double; NaN and the infinities as null. Every text is valid text (run/valid_text.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/k7/report/survey_figures.h"
#include "tools/k7/report/suspect_channels.h"

namespace pyx::k7 {

std::string ReportJson(const std::vector<RecordingSection>& survey,
                       const std::vector<SuspectChannel>& suspects, std::int64_t clockOffset);

} // namespace pyx::k7
