/*
 * Turns a folder of CSV tables into sensor calibrations that can be looked up by serial number.
 * Load lists the candidate files in name order, reads each one's text and has it parsed into
 * points, then stores the result under the file name without its ending. A file that turns out not
 * to be a table is skipped, while the first unreadable or refused one ends the load with a
 * one-line problem. Find answers from what the last Load stored.
 */
#include "tools/k7/export/tables/coil_calibration.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iterator>
#include <system_error>

#include "tools/k7/export/tables/csv_records.h"
#include "tools/k7/export/tables/text_file.h"
#include "tools/k7/run/quoted_bytes.h"
#include "tools/k7/run/utc_time.h"

namespace fs = std::filesystem;

namespace pyx::k7 {
namespace {

constexpr const char* kColumns[] = {"frequency", "amplitude", "phase"};

bool EndsInCsv(const std::string& name) {
  // A bare ".csv" is turned down too, so Load always has at least one character left for the
  // serial.
  if (name.size() <= 4) return false;
  std::string ext = name.substr(name.size() - 4);
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(c | 0x20); });
  return ext == ".csv";
}

} // namespace

// The distance from 1 Hz is |ln f|: of 0.1 and 4 Hz, 4 wins with 1.39 against 2.30. On a tie the
// earlier, lower frequency stays. Needs at least one point.
const CalibrationPoint& CoilCalibration::Reference() const {
  const CalibrationPoint* best = &points.front();
  for (const CalibrationPoint& p : points) {
    if (std::fabs(std::log(p.frequency)) < std::fabs(std::log(best->frequency))) best = &p;
  }
  return *best;
}

bool CoilCalibration::Flat() const {
  for (const CalibrationPoint& p : points) {
    // The comparison is exact, so a phase of 360 does not count as 0.
    if (p.amplitude != points.front().amplitude || p.phase != 0.0) return false;
  }
  return true;
}

// Only kTable leaves `out` usable; a refusal part way leaves the rows read before it.
CoilTableText ReadCoilCalibration(const std::string& file, const std::string& text,
                                  CoilCalibration& out, std::string& problem) {
  out.file = file;
  out.points.clear();
  const CsvRecords csv = ReadCsvRecords(text);
  // A header row that names none of the columns is no table (notes beside the tables); one that
  // cannot be read at all cannot be told from a broken table, and is refused as one.
  const auto refuse = [&](int line, const std::string& why) {
    problem = file + ": line " + std::to_string(line) + ": " + why;
    return CoilTableText::kRefused;
  };
  if (csv.records.empty()) {
    if (csv.error.empty()) return CoilTableText::kNotTable;
    return refuse(csv.errorLine, csv.error);
  }
  const CsvColumns columns(csv.records.front());
  if (std::none_of(std::begin(kColumns), std::end(kColumns),
                   [&](const char* name) { return columns.Find(name) >= 0; })) {
    return CoilTableText::kNotTable;
  }
  // Checked only after the header has matched, so a malformed later row in a notes file does not
  // stop the load.
  if (!csv.error.empty()) return refuse(csv.errorLine, csv.error);
  if (csv.records.size() < 2) {
    return refuse(2, "a header row (frequency,amplitude,phase) and at least one row are needed");
  }
  const std::string at = file + ": line " + std::to_string(csv.records.front().line);
  if (!columns.Duplicate().empty()) {
    problem = at + ", column " + Quoted(columns.Duplicate()) + ": named twice in the header";
    return CoilTableText::kRefused;
  }
  int index[3];
  for (int k = 0; k < 3; ++k) {
    index[k] = columns.Find(kColumns[k]);
    if (index[k] < 0) {
      problem = at + ", column " + kColumns[k] + ": missing from the header";
      return CoilTableText::kRefused;
    }
  }
  for (std::size_t r = 1; r < csv.records.size(); ++r) {
    const CsvRecord& record = csv.records[r];
    double v[3];
    for (int k = 0; k < 3; ++k) {
      const auto i = static_cast<std::size_t>(index[k]);
      // A row shorter than the header gives an empty field, which is refused below as a missing
      // number.
      const std::string field = i < record.fields.size() ? record.fields[i] : "";
      const std::string place =
          file + ": line " + std::to_string(record.line) + ", column " + kColumns[k] + ": ";
      if (!ParseNumber(field, v[k])) {
        problem = place + (field.empty() ? "empty, a number is needed"
                                         : "\"" + Quoted(field) + "\" is not a number");
        return CoilTableText::kRefused;
      }
      // Written as what is allowed, so that a NaN, which fails every comparison, would be refused.
      const bool within = k == 2 ? std::fabs(v[k]) <= 360.0 : v[k] > 0.0;
      if (!within) {
        problem = place + field + (k == 2 ? " is not within -360 to 360" : " is not above 0");
        return CoilTableText::kRefused;
      }
    }
    // Equal frequencies are refused as well: 4 after 4 fails just as 2 after 4 does.
    if (!out.points.empty() && v[0] <= out.points.back().frequency) {
      problem = file + ": line " + std::to_string(record.line) +
                ", column frequency: " + Shortest(v[0]) + " does not rise above " +
                Shortest(out.points.back().frequency);
      return CoilTableText::kRefused;
    }
    out.points.push_back({v[0], v[1], v[2]});
  }
  return CoilTableText::kTable;
}

std::vector<std::string> CoilTableFiles(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (EndsInCsv(name)) names.push_back(name);
  }
  // Directory order is unspecified; sorting fixes which bad table is reported first.
  std::sort(names.begin(), names.end());
  std::vector<std::string> files;
  files.reserve(names.size());
  for (const std::string& name : names)
    files.push_back((fs::path(folder) / name).string());
  return files;
}

bool CoilCalibrations::Load(const std::string& folder, std::string& problem) {
  bySerial_.clear();
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) {
    problem = folder + ": no such folder";
    return false;
  }
  // Opened only for its error: CoilTableFiles returns an empty list for an unreadable folder,
  // which would pass for one without tables.
  const fs::directory_iterator it(folder, ec);
  if (ec) {
    problem = folder + ": the folder cannot be read: " + ec.message();
    return false;
  }
  for (const std::string& path : CoilTableFiles(folder)) {
    std::string text;
    std::string reason;
    if (!ReadTextFile(path, text, reason)) {
      problem = path + ": " + reason;
      return false;
    }
    CoilCalibration c;
    const CoilTableText read = ReadCoilCalibration(path, text, c, problem);
    if (read == CoilTableText::kRefused) return false;
    if (read == CoilTableText::kNotTable) continue;
    const std::string name = fs::path(path).filename().string();
    // "2310.csv" is stored as "2310". emplace keeps the first entry for a serial, so where
    // "2310.CSV" lies beside it, that one, sorting earlier, stays.
    bySerial_.emplace(name.substr(0, name.size() - 4), std::move(c));
  }
  return true;
}

// The pointer leads into the map and holds until the next Load clears it or the object goes away.
const CoilCalibration* CoilCalibrations::Find(const std::string& serial) const {
  const auto it = bySerial_.find(serial);
  return it == bySerial_.end() ? nullptr : &it->second;
}

} // namespace pyx::k7
