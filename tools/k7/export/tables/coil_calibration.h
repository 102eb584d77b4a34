// The calibrations of magnetic sensors a user gives with --coil-calibration DIR: one CSV file per
// sensor, named by the serial number the recording holds for it ("2310.csv" for sensor 2310),
// whose header row names the columns
//
//   frequency   Hz, above 0, rising from row to row
//   amplitude   the sensor's output per unit of magnetic field: millivolts per nanotesla, above 0
//   phase       degrees, of the output against the field, -360 to 360
//
// in any order, in any case; other columns are passed over, and so are files of the folder that
// do not end in ".csv" and ".csv" files whose header row names none of the three (notes kept
// beside the tables). One whose header names some of them is a table, and refused when it is not
// a whole one. The table becomes a ResponseList stage from nT to mV in StationXML, so that
// removing the response gives the field in nT.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace pyx::k7 {

struct CalibrationPoint {
  double frequency = 0.0; // Hz
  double amplitude = 0.0; // mV per nT
  double phase = 0.0;     // degrees
};

struct CoilCalibration {
  std::string file;
  std::vector<CalibrationPoint> points; // by rising frequency, at least one
  // The point whose frequency lies nearest 1 Hz (on a logarithmic scale): where the channel's
  // sensitivity is given.
  const CalibrationPoint& Reference() const;
  // Whether the sensor's response is a scale: every amplitude the same and every phase 0. Only
  // then does a sample in mV become one in nT by itself (a CSV's physical values).
  bool Flat() const;
};

class CoilCalibrations {
public:
  // Every table of the folder; false with `problem` set to the one line that says what is wrong
  // ("coils/2310.csv: line 5, column frequency: 2 does not rise above 4").
  bool Load(const std::string& folder, std::string& problem);

  // The calibration of the sensor with this serial number; nullptr where none was given.
  const CoilCalibration* Find(const std::string& serial) const;

private:
  std::map<std::string, CoilCalibration> bySerial_;
};

// What a file of the folder holds, read as a calibration table.
enum class CoilTableText {
  kTable,    // a calibration table, read into `out`
  kNotTable, // a header row that names none of the table's columns (or no row at all)
  kRefused,  // a table that cannot be used: `problem` says where and why
};

// One calibration table from `text`, which came from `file`.
CoilTableText ReadCoilCalibration(const std::string& file, const std::string& text,
                                  CoilCalibration& out, std::string& problem);

// The files of `folder` that Load reads ("DIR/2310.csv", ...: every file whose name ends in
// ".csv", in name order); none when the folder cannot be read.
std::vector<std::string> CoilTableFiles(const std::string& folder);

} // namespace pyx::k7
