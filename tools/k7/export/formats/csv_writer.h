// One band of a recording as CSV: a header line naming every column with its unit ("time [UTC]",
// "Ex (JQ1) [mV at digitiser]"), then one line per scan with its UTC time and the value of each
// channel. A column without a divisor holds the value as the host receives it (the shortest
// decimal that reads back as the same single-precision value); one with a divisor holds that
// value divided by it (the shortest decimal of the double-precision quotient). A segment mark
// restarts the time at the mark's second, so a gap shows as a jump in the time column.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tools/k7/export/formats/band_writer.h"
#include "tools/k7/output/output_files.h"

namespace pyx::k7 {

struct CsvColumn {
  std::string name;     // with its unit
  double divisor = 1.0; // 1: the host's value, exactly
};

class CsvBandWriter final : public BandWriter {
public:
  // Into `out`, which it keeps until it goes.
  CsvBandWriter(std::unique_ptr<OutputFile> out, const std::vector<CsvColumn>& columns,
                double rate);
  void StartSegment(std::int64_t seconds) override;
  // Writes the values; the words are miniSEED's.
  void Append(const std::int32_t* words, const float* values, std::int32_t channels,
              std::int32_t scans) override;
  void Skip(std::int64_t scans) override { scanInSegment_ += scans; }
  void Finish() override;
  std::string Problem() const override;
  std::vector<OutputFile*> Files() override { return {out_.get()}; }

private:
  std::unique_ptr<OutputFile> out_;
  std::vector<double> divisors_;
  bool scaled_ = false; // any divisor other than 1
  std::int64_t rate_;
  std::int64_t segmentStart_ = 0;
  std::int64_t scanInSegment_ = 0;
  std::int64_t textSecond_ = -1; // the second whose text `secondText_` holds
  std::string secondText_;
  std::string buffer_;
};

// The CSV writer of a band: its one file (the flat layout), a column per channel named with its
// code and unit. Null, with `problem` set, when the file cannot be made.
std::unique_ptr<BandWriter> MakeCsvBandWriter(const BandWriterRequest& request,
                                              std::string& problem);

} // namespace pyx::k7
