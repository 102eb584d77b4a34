// Filling the SeriesHeader of a recording from its StationRecord.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "station/series_header.h"
#include "station/station_record.h"

namespace pyx {

// Builds the whole header from its defaults and the station row.
void FillSeriesHeader(const StationRecord& station, std::uint8_t* header);

// Seconds since 1970-01-01 00:00:00 of a start-time text read in fixed columns; nullopt when
// the text cannot be read.
std::optional<std::int32_t> StartTimeSeconds(std::string_view text);

// The 32-bit gain ratio image (numerator in bits 0-15, denominator in bits 16-30, bit 31 set).
std::uint32_t GainRatio(std::int32_t gain);

// x in hundredths, rounded half away from zero, low 16 bits.
std::int16_t Hundredths(double x);

}  // namespace pyx
