/*
 * Formats the scans of one band as text lines, gathered in a buffer that goes to the output file
 * in large pieces. The factory fixes each column's name and divisor from the channel's scale, and
 * Append applies the divisors by position, so values must come in the header's channel order.
 * Times are counted from the segment's start, so StartSegment comes before its scans, and Finish
 * after the last of them.
 */
#include "tools/k7/export/formats/csv_writer.h"

#include <charconv>
#include <cstdio>
#include <utility>

#include "tools/k7/export/formats/channel_units.h"
#include "tools/k7/run/sample_times.h"
#include "tools/k7/run/utc_time.h"

namespace pyx::k7 {

constexpr std::size_t kFlushBytes = 1 << 20;

// The rate is cut to a whole number and later divides scan counts, so it must be at least 1.
CsvBandWriter::CsvBandWriter(std::unique_ptr<OutputFile> out, const std::vector<CsvColumn>& columns,
                             double rate)
    : out_(std::move(out)), rate_(static_cast<std::int64_t>(rate)) {
  std::string header = "time [UTC]";
  for (const CsvColumn& c : columns) {
    header += "," + c.name;
    divisors_.push_back(c.divisor);
    scaled_ = scaled_ || c.divisor != 1.0;
  }
  out_->Write(header + "\n");
}

void CsvBandWriter::StartSegment(std::int64_t seconds) {
  segmentStart_ = seconds;
  scanInSegment_ = 0;
}

void CsvBandWriter::Append(const std::int32_t*, const float* values, std::int32_t channels,
                           std::int32_t scans) {
  char number[32];
  // The count within the segment runs on across calls; only StartSegment sets it back to 0.
  for (std::int32_t s = 0; s < scans; ++s, ++scanInSegment_) {
    // Scan i of a segment lies i / rate seconds after its start: whole seconds and the
    // nanoseconds of the rest, rounded to the nearest.
    const std::int64_t second = segmentStart_ + scanInSegment_ / rate_;
    // At rate 512, scan 1000 is 1 s and 488 scans in: 488 / 512 s gives ".953125000Z".
    const std::int64_t rest = scanInSegment_ % rate_;
    const std::int64_t nanos = RestNanos(rest, rate_);
    // The date text is made anew only when the second changes, not for every scan.
    if (second != textSecond_) {
      const std::string iso = UtcIso(second);
      secondText_ = iso.substr(0, iso.size() - 1); // without its "Z"
      textSecond_ = second;
    }
    std::snprintf(number, sizeof number, ".%09lldZ", static_cast<long long>(nanos));
    buffer_ += secondText_;
    buffer_ += number;
    for (std::int32_t c = 0; c < channels; ++c) {
      buffer_ += ',';
      const float v = values[static_cast<std::size_t>(s) * channels + c];
      // One scaled column sends all columns through ScaledValue; those with divisor 1 still print
      // the float's own text.
      const auto r = scaled_ ? std::to_chars(number, number + sizeof number,
                                             ScaledValue(v, divisors_[static_cast<std::size_t>(c)]))
                             : std::to_chars(number, number + sizeof number, v);
      buffer_.append(number, r.ptr);
    }
    buffer_ += '\n';
    // Tested after a whole line, so the buffer exceeds the limit by less than one line.
    if (buffer_.size() >= kFlushBytes) {
      out_->Write(buffer_);
      buffer_.clear();
    }
  }
}

// Lines still below the flush limit reach the file only here.
void CsvBandWriter::Finish() {
  out_->Write(buffer_);
  buffer_.clear();
}

std::string CsvBandWriter::Problem() const {
  return out_->ok() ? "" : CannotWrite(*out_);
}

std::unique_ptr<BandWriter> MakeCsvBandWriter(const BandWriterRequest& request,
                                              std::string& problem) {
  std::unique_ptr<OutputFile> file = OpenBandFile(request, ExportFormat::kCsv, problem);
  if (!file) return nullptr;
  std::vector<CsvColumn> columns;
  for (const HeaderChannel& c : request.header->channels) {
    const ChannelScale scale = ScaleOf(c, request.units, request.coils);
    // Channel numbers count from 1, the request's codes from 0.
    columns.push_back({c.Name() + " (" + request.channels[c.number - 1] + ") [" + scale.unit + "]",
                       scale.divisor});
  }
  return std::make_unique<CsvBandWriter>(std::move(file), columns, request.rate);
}

} // namespace pyx::k7
