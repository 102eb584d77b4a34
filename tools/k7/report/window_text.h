// The report's words for its time window (--start, --end): each end as ISO 8601 UTC to the
// microsecond where it has one ("2019-05-12T10:30:00.25Z"), and the sentence the first page shows.
#pragma once

#include <cstdint>
#include <string>

#include "tools/k7/run/time_window.h"

namespace pyx::k7 {

std::string WindowTimeText(std::int64_t micros);

// "The figures take the samples from 2019-05-12T10:30:00Z to before 2019-05-12T11:00:00Z." (or
// from ... on, or up to ...); empty for the whole of every band.
std::string WindowSentence(const TimeWindow& window);

} // namespace pyx::k7
