/*
 * Splits comma-separated text into records in one forward pass and gives callers the means to read
 * columns and numbers from them. ReadCsvRecords carries one position and one line counter through
 * the text and stops at the first malformed field, returning the records finished before it along
 * with the reason, so error is to be tested before records are used. CsvColumns is built from the
 * header record, and the index it finds applies to the fields of later records, which may be fewer
 * than the header's.
 */
#include "tools/k7/export/tables/csv_records.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace pyx::k7 {
namespace {

bool Blank(char c) {
  return c == ' ' || c == '\t';
}

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && Blank(s.front()))
    s.remove_prefix(1);
  while (!s.empty() && Blank(s.back()))
    s.remove_suffix(1);
  return s;
}

// Folds only A to Z, so the result does not depend on the locale; bytes beyond ASCII must match
// exactly.
std::string Lower(std::string_view s) {
  std::string out(TrimBlanks(s));
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

} // namespace

CsvRecords ReadCsvRecords(std::string_view text) {
  CsvRecords out;
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  std::size_t i = 0;
  int line = 1;
  while (i < text.size()) {
    CsvRecord record;
    record.line = line;
    bool recordEnds = false;
    while (!recordEnds) {
      std::string field;
      std::size_t start = i;
      while (i < text.size() && Blank(text[i]))
        ++i;
      if (i < text.size() && text[i] == '"') {
        // A quoted field: everything to the closing quote, "" standing for one quote.
        const int opened = line;
        ++i;
        for (;;) {
          if (i >= text.size()) {
            out.error = "a quoted field opened here is never closed";
            // The line counter has moved on over the breaks inside the field, so the opening
            // quote's line was kept for the message.
            out.errorLine = opened;
            return out;
          }
          const char c = text[i++];
          if (c == '"') {
            if (i < text.size() && text[i] == '"') {
              field += '"';
              ++i;
              continue;
            }
            break;
          }
          if (c == '\n') ++line;
          field += c;
        }
        while (i < text.size() && Blank(text[i]))
          ++i;
        if (i < text.size() && text[i] != ',' && text[i] != '\r' && text[i] != '\n') {
          out.error = "text after a quoted field's closing quote";
          out.errorLine = line;
          return out;
        }
      } else {
        // Goes back over the blanks, which were skipped only to see whether a quote follows.
        i = start;
        while (i < text.size() && text[i] != ',' && text[i] != '\r' && text[i] != '\n') {
          if (text[i] == '"') {
            out.error = "a quote inside a field that does not start with one";
            out.errorLine = line;
            return out;
          }
          ++i;
        }
        field = std::string(TrimBlanks(text.substr(start, i - start)));
      }
      record.fields.push_back(std::move(field));
      if (i < text.size() && text[i] == ',') {
        // Stays in the same record, so a comma at the very end of the text still adds an empty
        // field.
        ++i;
        continue;
      }
      // The record's end: CRLF, LF, a lone CR, or the text's end.
      if (i < text.size() && text[i] == '\r') ++i;
      if (i < text.size() && text[i] == '\n') ++i;
      ++line;
      recordEnds = true;
    }
    const bool blankLine = record.fields.size() == 1 && record.fields[0].empty();
    if (!blankLine) out.records.push_back(std::move(record));
  }
  return out;
}

CsvColumns::CsvColumns(const CsvRecord& header) {
  for (const std::string& field : header.fields) {
    std::string name = Lower(field);
    for (const std::string& n : names_) {
      // Two unnamed columns leave duplicate_ empty and so are not reported.
      if (n == name && duplicate_.empty()) duplicate_ = name;
    }
    names_.push_back(std::move(name));
  }
}

int CsvColumns::Find(std::string_view name) const {
  const std::string wanted = Lower(name);
  for (std::size_t i = 0; i < names_.size(); ++i) {
    if (names_[i] == wanted) return static_cast<int>(i);
  }
  return -1;
}

bool ParseNumber(std::string_view text, double& value) {
  text = TrimBlanks(text);
  // std::from_chars takes no leading plus, so it is dropped here; "+-3" keeps its plus and is
  // refused.
  if (text.size() > 1 && text[0] == '+' && text[1] != '-') text.remove_prefix(1);
  if (text.empty()) return false;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character it cannot use and accepts "inf" and "nan": "12x" fails
  // the pointer test, those two the finite test.
  return r.ec == std::errc() && r.ptr == text.data() + text.size() && std::isfinite(value);
}

} // namespace pyx::k7
