/*
 * Loads the station table into memory and answers which row holds for a station on a line. Load
 * reads the file, splits it into CSV records, checks the header, then turns the records below it
 * one by one into positions, stopping with a one-line problem at the first thing wrong. RowReader
 * looks fields up by column and words the problems, ReadRow applies the ranges, and Overlap
 * compares a new row with the earlier ones of its station. That comparison is what lets Find
 * return the first match, so Find belongs after a Load that returned true.
 */
#include "tools/k7/export/tables/station_table.h"

#include <cmath>

#include "tools/k7/export/tables/csv_records.h"
#include "tools/k7/export/tables/text_file.h"
#include "tools/k7/run/quoted_bytes.h"
#include "tools/k7/run/utc_time.h"

namespace pyx::k7 {
namespace {

struct Column {
  const char* name;
  bool required;
};

// clang-format off
constexpr Column kStation     {"station",     true};
constexpr Column kLatitude    {"latitude",    true};
constexpr Column kLongitude   {"longitude",   true};
constexpr Column kElevation   {"elevation",   true};
constexpr Column kLine        {"line",        false};
constexpr Column kDepth       {"depth",       false};
constexpr Column kDeclination {"declination", false};
constexpr Column kSite        {"site",        false};
// clang-format on
constexpr Column kColumns[] = {kStation, kLatitude, kLongitude,   kElevation,
                               kLine,    kDepth,    kDeclination, kSite};

// Reads the fields of one row, or says what is wrong with the first that is not as it should be.
class RowReader {
public:
  RowReader(const std::string& path, const CsvColumns& columns, const CsvRecord& record)
      : path_(path), columns_(columns), record_(record) {}

  // The field's text, empty where the row is short or the header names no such column.
  std::string Text(const Column& column) const {
    const int i = columns_.Find(column.name);
    if (i < 0 || i >= static_cast<int>(record_.fields.size())) return "";
    return record_.fields[static_cast<std::size_t>(i)];
  }

  // A number within [low, high]; empty text is `absent` for an optional column.
  bool Number(const Column& column, double low, double high, std::optional<double>& value) {
    const std::string text = Text(column);
    // Cleared before any return, so an empty optional field cannot leave an earlier value behind.
    value.reset();
    if (text.empty()) {
      if (!column.required) return true;
      return Fail(column, "empty, a number is needed");
    }
    double v = 0.0;
    if (!ParseNumber(text, v)) return Fail(column, "\"" + Quoted(text) + "\" is not a number");
    // NaN would pass both comparisons, but ParseNumber has refused it already.
    if (v < low || v > high) {
      return Fail(column, text + " is not within " + Shortest(low) + " to " + Shortest(high));
    }
    value = v;
    return true;
  }

  // Returns false so that a check can set the problem and leave in one statement.
  bool Fail(const Column& column, const std::string& what) {
    problem =
        path_ + ": line " + std::to_string(record_.line) + ", column " + column.name + ": " + what;
    return false;
  }

  std::string problem;

private:
  const std::string& path_;
  const CsvColumns& columns_;
  const CsvRecord& record_;
};

bool ReadRow(RowReader& reader, const CsvRecord& record, StationPosition& p) {
  // Serves as no limit in practice, though a finite number beyond it, such as 1e301, is still
  // refused.
  constexpr double kAny = 1e300;
  std::optional<double> station, latitude, longitude, elevation, depth;
  if (!reader.Number(kStation, 0, 99999, station)) return false;
  // The range was checked first, so the cast below fits. 12.5 has the floor 12 and is refused;
  // "12.0" passes as 12.
  if (*station != std::floor(*station)) return reader.Fail(kStation, "not a whole number");
  if (!reader.Number(kLatitude, -90, 90, latitude)) return false;
  if (!reader.Number(kLongitude, -180, 180, longitude)) return false;
  if (!reader.Number(kElevation, -kAny, kAny, elevation)) return false;
  if (!reader.Number(kDepth, -kAny, kAny, depth)) return false;
  // Goes straight into the position, which keeps an empty declination apart from 0, while an empty
  // depth becomes 0 below.
  if (!reader.Number(kDeclination, -180, 180, p.declination)) return false;
  p.row = record.line;
  p.station = static_cast<std::int64_t>(*station);
  p.latitude = *latitude;
  p.longitude = *longitude;
  p.elevation = *elevation;
  p.depth = depth.value_or(0.0);
  const std::string line = reader.Text(kLine);
  if (!line.empty()) p.line = line;
  const std::string site = reader.Text(kSite);
  if (!site.empty()) p.site = site;
  return true;
}

// Whether two rows could both match one recording.
bool Overlap(const StationPosition& a, const StationPosition& b) {
  // Station 7 without a line overlaps station 7 on line A, since both match a recording there;
  // rows for lines A and B do not overlap.
  return a.station == b.station && (!a.line || !b.line || *a.line == *b.line);
}

} // namespace

bool StationTable::Load(const std::string& path, std::string& problem) {
  path_ = path;
  // Drops what an earlier Load left, so that the overlap check meets only this file's rows.
  rows_.clear();
  byStation_.clear();
  std::string text;
  std::string reason;
  if (!ReadTextFile(path, text, reason)) {
    problem = path + ": " + reason;
    return false;
  }
  const CsvRecords csv = ReadCsvRecords(text);
  if (!csv.error.empty()) {
    problem = path + ": line " + std::to_string(csv.errorLine) + ": " + csv.error;
    return false;
  }
  if (csv.records.empty()) {
    problem = path + ": line 1: no header row (station,latitude,longitude,elevation,...)";
    return false;
  }
  const CsvRecord& header = csv.records.front();
  const CsvColumns columns(header);
  const std::string at = path + ": line " + std::to_string(header.line);
  // Find would take the first of two equal names and pass over the other without a word.
  if (!columns.Duplicate().empty()) {
    problem = at + ", column " + Quoted(columns.Duplicate()) + ": named twice in the header";
    return false;
  }
  for (const Column& c : kColumns) {
    if (c.required && columns.Find(c.name) < 0) {
      problem = at + ", column " + c.name + ": missing from the header";
      return false;
    }
  }
  for (std::size_t i = 1; i < csv.records.size(); ++i) {
    RowReader reader(path, columns, csv.records[i]);
    StationPosition p;
    if (!ReadRow(reader, csv.records[i], p)) {
      problem = reader.problem;
      return false;
    }
    // The map makes an empty list for a station not met before, so its first row is compared with
    // nothing.
    for (const std::size_t k : byStation_[p.station]) {
      const StationPosition& q = rows_[k];
      if (!Overlap(p, q)) continue;
      const std::string station = std::to_string(p.station);
      reader.Fail(p.line || q.line ? kLine : kStation,
                  "station " + station + (p.line ? " on line " + Quoted(*p.line) : "") +
                      " has a row already, at line " + std::to_string(q.row) +
                      (q.line ? "" : " (for every line)") + ": two rows would match one recording");
      problem = reader.problem;
      return false;
    }
    // rows_.size() is the index the row gets in the next statement, so this must come before that
    // push_back. Indices stay right when rows_ grows and moves its elements; pointers would not.
    byStation_[p.station].push_back(rows_.size());
    rows_.push_back(std::move(p));
  }
  return true;
}

const StationPosition* StationTable::Find(std::int64_t station, const std::string& line) const {
  const auto it = byStation_.find(station);
  if (it == byStation_.end()) return nullptr;
  for (const std::size_t k : it->second) {
    const StationPosition& p = rows_[k];
    // At most one row can match, since Load refuses overlapping rows. The line text is compared
    // byte for byte, and the pointer returned holds only until the next Load.
    if (!p.line || *p.line == line) return &p;
  }
  return nullptr;
}

} // namespace pyx::k7
