// Records of a small comma-separated text as RFC 4180 lays them out: fields separated by commas,
// records by CRLF or LF, a field in double quotes may hold commas, line breaks and quotes
// (doubled). A UTF-8 byte order mark before the first record is passed over, blank lines are no
// records, and blanks around an unquoted field are not part of it. Each record keeps the line it
// starts on, so that a message can name it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pyx::k7 {

struct CsvRecord {
  int line = 0; // 1 for the text's first line
  std::vector<std::string> fields;
};

struct CsvRecords {
  std::vector<CsvRecord> records;
  std::string error; // empty when the whole text was read; the reason otherwise
  int errorLine = 0; // where the reason was found
};

CsvRecords ReadCsvRecords(std::string_view text);

// A header row and the records below it, with each column found by its name (case and blanks
// around it do not matter). A column's index, or -1 where the header names no such column.
class CsvColumns {
public:
  explicit CsvColumns(const CsvRecord& header);
  int Find(std::string_view name) const;
  // The first name the header holds twice, or an empty text.
  const std::string& Duplicate() const { return duplicate_; }

private:
  std::vector<std::string> names_;
  std::string duplicate_;
};

// A number in decimal text ("12.5", "-3", "1e3"; blanks around it allowed); false for anything
// else, an infinity or NaN among it.
bool ParseNumber(std::string_view text, double& value);

} // namespace pyx::k7
