// The CSV reader under k7's station tables and coil calibrations: records and the lines they
// start on, quoting, line ends, the faults it names, and the numbers it takes.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tools/k7/export/tables/csv_records.h"

namespace pyx::k7 {
namespace {

using Records = std::vector<std::pair<int, std::vector<std::string>>>;

// A case that reads well leaves `error` and `errorLine` at their defaults; a faulty one gives {}
// for `records`, which is then not compared.
struct RecordsCase {
  const char* name;
  std::string text;
  Records records;
  std::string error = "";
  int errorLine = 0;
};

// Turns each record into a pair of line and fields, so that the standard == of pairs and vectors
// compares them and a failure can print them.
Records Flatten(const CsvRecords& r) {
  Records out;
  for (const CsvRecord& record : r.records)
    out.emplace_back(record.line, record.fields);
  return out;
}

TEST(K7CsvRecords, ReadsRecordsWithTheirLines) {
  const RecordsCase cases[] = {
      {"CRLF", "a,b\r\nc,d\r\n", {{1, {"a", "b"}}, {2, {"c", "d"}}}},
      {"LF without a last line end", "a,b\nc", {{1, {"a", "b"}}, {2, {"c"}}}},
      {"lone CR", "a\rb", {{1, {"a"}}, {2, {"b"}}}},
      {"byte order mark",
       "\xEF\xBB\xBF"
       "station\n1\n",
       {{1, {"station"}}, {2, {"1"}}}},
      {"blank lines and blanks", "a\n\n  b , c \n", {{1, {"a"}}, {3, {"b", "c"}}}},
      {"empty fields", ",a,\n", {{1, {"", "a", ""}}}},
      {"a NUL kept in its field", std::string("a\0b,c\n", 6), {{1, {std::string("a\0b", 3), "c"}}}},
      {"quoted comma, quote and line break",
       "\"x,\"\"y\"\"\nz\", 2\n3\n",
       {{1, {"x,\"y\"\nz", "2"}}, {3, {"3"}}}},
      {"blanks around a quoted field", " \"a b\" ,c\n", {{1, {"a b", "c"}}}},
      {"quote never closed", "a\n\"b\nc", {}, "a quoted field opened here is never closed", 2},
      {"quote inside a field",
       "a\nb\"c\n",
       {},
       "a quote inside a field that does not start with one",
       2},
      {"text after a closing quote",
       "\"a\"b\n",
       {},
       "text after a quoted field's closing quote",
       1},
  };
  for (const RecordsCase& c : cases) {
    const CsvRecords r = ReadCsvRecords(c.text);
    EXPECT_EQ(r.error, c.error) << c.name;
    EXPECT_EQ(r.errorLine, c.errorLine) << c.name;
    // Where a fault is expected, only its text and line are compared; what the reader leaves in
    // its records then is not pinned.
    if (c.error.empty()) {
      EXPECT_EQ(Flatten(r), c.records) << c.name;
    }
  }
}

TEST(K7CsvRecords, FindsColumnsByNameInAnyCase) {
  // The header record is built by hand and not read, so the blanks around LATITUDE are still there
  // and the lookup itself has to disregard them.
  const CsvColumns columns(CsvRecord{1, {"Station", " LATITUDE ", "site"}});
  EXPECT_EQ(columns.Find("station"), 0);
  EXPECT_EQ(columns.Find("latitude"), 1);
  EXPECT_EQ(columns.Find("Site"), 2);
  EXPECT_EQ(columns.Find("line"), -1);
  EXPECT_EQ(columns.Duplicate(), "");
  EXPECT_EQ(CsvColumns(CsvRecord{1, {"line", "x", "Line"}}).Duplicate(), "line");
}

TEST(K7CsvRecords, TakesDecimalNumbersOnly) {
  const std::pair<const char*, double> numbers[] = {
      {"12.5", 12.5}, {" -3 ", -3.0}, {"+4", 4.0}, {"1e3", 1000.0}, {"-0.000001", -0.000001}};
  for (const auto& [text, want] : numbers) {
    double v = 0.0;
    EXPECT_TRUE(ParseNumber(text, v)) << text;
    EXPECT_EQ(v, want) << text;
  }
  // "0x10", "inf" and "nan" are forms strtod would take, and "1e999" is well formed but too large
  // for a double; all are refused.
  for (const char* text : {"", " ", "abc", "1.5x", "1,5", "inf", "nan", "+-3", "0x10", "1e999"}) {
    double v = 0.0;
    EXPECT_FALSE(ParseNumber(text, v)) << '"' << text << '"';
  }
}

} // namespace
} // namespace pyx::k7
