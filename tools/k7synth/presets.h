// Ready-made plans: a plain recording of N channels in every band, the demo recording, and the
// sizing of a plan's bands to a total file size.
#pragma once

#include <cstdint>
#include <string>

#include "tools/k7synth/recording_plan.h"

namespace pyx::k7synth {

// Scans per regular record when nothing else is asked for: 15, 150, 2400, 2400 and 4800 for
// the band files 5 to 1 (one second of the slow bands, fractions of a second of the fast ones).
std::int32_t DefaultScans(int digit);

// All five bands present, `records` regular records of DefaultScans each, `channels` channels
// (types 1 .. channels, at most 4), default sines, the default station row.
RecordingPlan PlainPlan(const std::string& folder, const std::string& baseName, int channels,
                        std::int64_t records);

// The demo recording: four channels Ex, Ey, Hx, Hy with a sine each, all five bands, a gap in
// every band marked by a boundary record, a few MB in all.
RecordingPlan DemoPlan(const std::string& folder, const std::string& baseName = "S01");

// Sets the record count of every present band of the compact description so that the band
// files come to about `megabytes` MiB together, shared out evenly.
void SizeBands(RecordingPlan& plan, double megabytes);

} // namespace pyx::k7synth
