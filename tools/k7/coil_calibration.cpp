/*
 * Reads a folder of CSV calibration tables into memory and looks them up by serial, the file's
 * name without its extension. Load lists and sorts the names, reads each file's text, has
 * ReadCoilCalibration check and parse it, and stores the result for Find. The first failure ends
 * the load with one line in problem that names the file or folder. A table that was read has at
 * least one point and strictly rising frequencies.
 */
#include "tools/k7/coil_calibration.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "tools/k7/csv_records.h"
#include "tools/k7/quoted_bytes.h"
#include "tools/k7/text_file.h"
#include "tools/k7/utc_time.h"

namespace fs = std::filesystem;

namespace pyx::k7 {
namespace {

constexpr const char* kColumns[] = {"frequency", "amplitude", "phase"};

// Setting bit 0x20 lowers ASCII letters and leaves the dot as it is, so "12.CSV" passes. A bare
// ".csv" is refused, as it would give an empty serial.
bool EndsInCsv(const std::string& name) {
  if (name.size() <= 4) return false;
  std::string ext = name.substr(name.size() - 4);
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(c | 0x20); });
  return ext == ".csv";
}

} // namespace

const CalibrationPoint& CoilCalibration::Reference() const {
  const CalibrationPoint* best = &points.front();
  for (const CalibrationPoint& p : points) {
    if (std::fabs(std::log(p.frequency)) < std::fabs(std::log(best->frequency))) best = &p;
  }
  return *best;
}

bool CoilCalibration::Flat() const {
  for (const CalibrationPoint& p : points) {
    if (p.amplitude != points.front().amplitude || p.phase != 0.0) return false;
  }
  return true;
}

// On failure, out keeps the rows accepted before the bad one, so the caller must drop it when this
// returns false.
bool ReadCoilCalibration(const std::string& file, const std::string& text, CoilCalibration& out,
                         std::string& problem) {
  out.file = file;
  out.points.clear();
  const CsvRecords csv = ReadCsvRecords(text);
  if (!csv.error.empty()) {
    problem = file + ": line " + std::to_string(csv.errorLine) + ": " + csv.error;
    return false;
  }
  if (csv.records.size() < 2) {
    problem = file + ": line " + std::to_string(csv.records.empty() ? 1 : 2) +
              ": a header row (frequency,amplitude,phase) and at least one row are needed";
    return false;
  }
  const CsvColumns columns(csv.records.front());
  const std::string at = file + ": line " + std::to_string(csv.records.front().line);
  if (!columns.Duplicate().empty()) {
    problem = at + ", column " + Quoted(columns.Duplicate()) + ": named twice in the header";
    return false;
  }
  int index[3];
  for (int k = 0; k < 3; ++k) {
    // Columns are found by name, so their order in the file is free.
    index[k] = columns.Find(kColumns[k]);
    if (index[k] < 0) {
      problem = at + ", column " + kColumns[k] + ": missing from the header";
      return false;
    }
  }
  for (std::size_t r = 1; r < csv.records.size(); ++r) {
    const CsvRecord& record = csv.records[r];
    double v[3];
    for (int k = 0; k < 3; ++k) {
      const auto i = static_cast<std::size_t>(index[k]);
      // A row shorter than the header reads as having an empty field, and is refused as such
      // below.
      const std::string field = i < record.fields.size() ? record.fields[i] : "";
      const std::string place =
          file + ": line " + std::to_string(record.line) + ", column " + kColumns[k] + ": ";
      if (!ParseNumber(field, v[k])) {
        problem = place + (field.empty() ? "empty, a number is needed"
                                         : "\"" + Quoted(field) + "\" is not a number");
        return false;
      }
      // Index 2 is the phase, which may be negative or zero. The others must be positive, which
      // Reference needs for its logarithm.
      const bool within = k == 2 ? std::fabs(v[k]) <= 360.0 : v[k] > 0.0;
      if (!within) {
        problem = place + field + (k == 2 ? " is not within -360 to 360" : " is not above 0");
        return false;
      }
    }
    // An equal frequency is refused too: 10 after 10 fails.
    if (!out.points.empty() && v[0] <= out.points.back().frequency) {
      problem = file + ": line " + std::to_string(record.line) +
                ", column frequency: " + Shortest(v[0]) + " does not rise above " +
                Shortest(out.points.back().frequency);
      return false;
    }
    out.points.push_back({v[0], v[1], v[2]});
  }
  return true;
}

bool CoilCalibrations::Load(const std::string& folder, std::string& problem) {
  bySerial_.clear();
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) {
    problem = folder + ": no such folder";
    return false;
  }
  fs::directory_iterator it(folder, ec);
  if (ec) {
    problem = folder + ": the folder cannot be read: " + ec.message();
    return false;
  }
  std::vector<std::string> names;
  for (const fs::directory_entry& e : it) {
    const std::string name = e.path().filename().string();
    if (EndsInCsv(name)) names.push_back(name);
  }
  // Directory order is unspecified; sorting makes the same file the first one reported when
  // several are bad.
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    const std::string path = (fs::path(folder) / name).string();
    std::string text;
    std::string reason;
    if (!ReadTextFile(path, text, reason)) {
      problem = path + ": " + reason;
      return false;
    }
    CoilCalibration c;
    if (!ReadCoilCalibration(path, text, c, problem)) return false;
    // EndsInCsv ensured more than four characters, so the serial is not empty. emplace keeps the
    // first table when two names differ only in the extension's case.
    bySerial_.emplace(name.substr(0, name.size() - 4), std::move(c));
  }
  return true;
}

// The serial must match exactly, case included. The pointer goes into bySerial_, so another Load
// invalidates it.
const CoilCalibration* CoilCalibrations::Find(const std::string& serial) const {
  const auto it = bySerial_.find(serial);
  return it == bySerial_.end() ? nullptr : &it->second;
}

} // namespace pyx::k7
