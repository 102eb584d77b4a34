// Ready-made plans: a plain recording of N channels in every band, the demo recording as a field
// day holds it, the recording of odd records (shorter and longer than a second), and the sizing
// of a plan's bands to a total file size.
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

// The demo recording: four channels Ex, Ey, Hx, Hy with a sine each, all five bands, records of
// one second in every band (15, 150, 2400, 24000 and 192000 scans), two minutes of the two low
// bands, the three high ones in two bursts of a few seconds, the second opened by a boundary
// record of half a second at its mark's second: the segments follow each other without a gap or
// an overlap. About 7 MB in all.
RecordingPlan DemoPlan(const std::string& folder, const std::string& baseName = "S01");

// The recording of odd records: the demo's station row and channels, and per band records that
// are not one second long, each band with a boundary record of half the scans half way through.
// Bands 3 to 5 hold records of 0.1 s and 0.025 s (the second segment's mark, at the boundary
// record's position in seconds, lies after the first segment's end: a gap), band 2 records of
// 2 s (the mark lies inside the first segment: an overlap), band 1 records of one second (the
// segments touch).
RecordingPlan OddRecordsPlan(const std::string& folder, const std::string& baseName = "S01");

// A plan by its preset name ("demo", "odd-records"); false for another name.
bool PresetPlan(const std::string& name, const std::string& folder, const std::string& baseName,
                RecordingPlan& plan);

// Sets the record count of every present band of the compact description so that the band
// files come to about `megabytes` MiB together, shared out evenly.
void SizeBands(RecordingPlan& plan, double megabytes);

} // namespace pyx::k7synth
