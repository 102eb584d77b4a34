// The start second a reader derives from the start time text, computed with a days-from-civil
// count of the proleptic Gregorian calendar. The text is read in fixed columns (year 1-4,
// month 6-7, day 9-10, hour 12-13, minute 15-16, second 18-19; the characters between are
// skipped); a field may hold blanks (ignored; all blanks read as 0) and a leading sign.
#pragma once

#include <cstdint>
#include <string_view>

namespace pyx::k7synth {

struct StartTime {
  enum class Kind {
    kSeconds,       // the text gives `seconds`
    kUnreadable,    // a field holds a character other than a digit, a blank or one leading
                    // sign: the start second stays 0
    kUnpredictable, // no valid date from the year 1 on (month 0, day 31 of April, ...), or a
                    // field of a sign alone: left to the reader's own arithmetic
  };
  Kind kind = Kind::kUnpredictable;
  std::int32_t seconds = 0; // low 32 bits of the second count; 0 when unreadable
};

// `text` is the start time as read from the database, before it is cut or padded to 32 bytes.
StartTime PredictStartTime(std::string_view text);

// Days from 1970-01-01 to year-month-day (month 1-12, day 1-31).
std::int64_t DaysFromCivil(std::int64_t year, unsigned month, unsigned day);

} // namespace pyx::k7synth
