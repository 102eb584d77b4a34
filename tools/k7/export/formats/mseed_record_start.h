// The start time of a packed miniSEED 2 record, set in its bytes as libmseed writes it: the
// fixed header's BTIME at a tenth of a millisecond (rounded to the nearest, with an offset of -50
// to +49 microseconds) and that offset in Blockette 1001. libmseed places the records after the
// first of a packing call by arithmetic of its own, which can land a microsecond away from the
// first sample's time; the writer sets every record's start from the samples before it instead.
#pragma once

#include <cstdint>

namespace pyx::k7 {

// The number of samples the record holds (the fixed header's count).
int RecordSampleCount(const char* record);

// Sets the record's start to `micros` (microseconds since 1970-01-01 UTC). False when the record
// has no Blockette 1001 to carry the microseconds; its bytes are then unchanged.
bool SetRecordStart(char* record, int length, std::int64_t micros);

} // namespace pyx::k7
