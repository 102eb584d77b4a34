// Filling the SeriesHeader of a recording from its StationRecord.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "station/series_header.h"
#include "station/station_record.h"

namespace pyx {

// Builds the whole header from its defaults and the station row.
void FillSeriesHeader(const StationRecord& station, SeriesHeader& header);

// Seconds since 1970-01-01 00:00:00 of a start-time text read in fixed columns (year 1-4, month
// 6-7, day 9-10, hour 12-13, minute 15-16, second 18-19; positions past the text's end read as
// blanks), low 32 bits; nullopt when the text cannot be read.
std::optional<std::int32_t> StartTimeSeconds(std::string_view text);
// The same count in full, of which StartTimeSeconds keeps the low 32 bits: the programs beside
// the plug-in date a recording past the 32-bit range by it.
std::optional<std::int64_t> StartTimeSeconds64(std::string_view text);

// The 32-bit gain ratio image (numerator in bits 0-15, denominator in bits 16-30, bit 31 set):
// n/1 for a gain n, 1/n for -n, 1/1 for 0; 32766/1 from 32767 up and 1/32766 from -32767 down.
std::uint32_t GainRatio(std::int32_t gain);

// x in hundredths, rounded half away from zero, low 16 bits (0 when the rounded value lies
// outside the 32-bit range, or for NaN).
std::int16_t Hundredths(double x);

} // namespace pyx
