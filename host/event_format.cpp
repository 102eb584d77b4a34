/*
 * Turns the calls a host receives into lines of text. Strings pass through Escaped, so a line
 * stays printable ASCII whatever bytes they hold, and floating-point numbers go through
 * std::to_chars, which ignores the locale. The header and values lines are indented by two blanks
 * as details of an event.
 */
#include "host/event_format.h"

#include <charconv>

namespace pyx::host {

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

void AppendHex(std::string& out, std::uint8_t byte) {
  out += kHexDigits[byte >> 4];
  out += kHexDigits[byte & 15];
}

} // namespace

// Quotes and backslashes are escaped along with unprintable bytes, so a quoted field ends at the
// next quote and the escaping can be undone: a line feed becomes \x0a, a backslash \x5c.
std::string Escaped(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (const char ch : bytes) {
    // Plain char may be signed, which would make bytes from 0x80 up negative and spoil the shift
    // in AppendHex.
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 0x20 && c <= 0x7E && c != '"' && c != '\\') {
      out += ch;
      continue;
    }
    out += "\\x";
    AppendHex(out, c);
  }
  return out;
}

std::string Shortest(float value) {
  char buf[32];
  // Without a precision, to_chars writes the fewest digits that read back as the same float, so
  // 0.1f gives 0.1. It adds no terminating zero, hence the end pointer.
  const auto r = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, r.ptr);
}

// The largest double has 309 digits before the point, so a sign, the point and up to 89 decimals
// still fit the buffer.
std::string Fixed(double value, int digits) {
  char buf[400]; // room for the largest double in fixed notation
  const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, digits);
  return std::string(buf, r.ptr);
}

std::string HexBytes(std::span<const std::uint8_t> bytes) {
  std::string out;
  out.reserve(2 * bytes.size());
  for (const std::uint8_t b : bytes)
    AppendHex(out, b);
  return out;
}

// Rates are rounded to whole numbers: 2400 and 150 give 2400/150, and an empty span gives an empty
// text.
std::string RatesText(std::span<const double> rates) {
  std::string out;
  for (std::size_t i = 0; i < rates.size(); ++i) {
    if (i) out += '/';
    out += Fixed(rates[i], 0);
  }
  return out;
}

std::string RegisterSeriesLine(const RegisterSeriesEvent& e) {
  return "RegisterSeries channels=" + std::to_string(e.channels) +
         " start=" + std::to_string(e.start) + " station=" + std::to_string(e.station) +
         " line=\"" + Escaped(e.line) + "\" bands=" + std::to_string(e.bands) +
         " rates=" + RatesText(e.rates) + " labels=\"" + Escaped(e.labels) + "\" -> " +
         std::to_string(e.answer);
}

std::string HeaderHexLine(std::span<const std::uint8_t> header) {
  return "  header " + HexBytes(header);
}

std::string MarkSegmentLine(std::int32_t band, std::int32_t time, std::int32_t zero,
                            std::int32_t flag) {
  return "MarkSegment band=" + std::to_string(band) + " time=" + std::to_string(time) +
         " zero=" + std::to_string(zero) + " flag=" + std::to_string(flag);
}

// Extends the line of the overload without a digest, so both forms begin alike.
std::string PutSamplesLine(std::int32_t channels, std::int32_t scans, const Fnv1a64& digest) {
  return PutSamplesLine(channels, scans) + " data=fnv1a:" + digest.Hex();
}

std::string PutSamplesLine(std::int32_t channels, std::int32_t scans) {
  return "PutSamples channels=" + std::to_string(channels) + " scans=" + std::to_string(scans);
}

std::string ValuesLine(std::span<const float> values) {
  std::string out = "  values";
  for (const float v : values) {
    out += ' ';
    out += Shortest(v);
  }
  return out;
}

std::string CallbackLine(std::int32_t index, std::string_view name, std::uint32_t userData,
                         std::int32_t answer) {
  return "Callback index=" + std::to_string(index) + " name=\"" + Escaped(name) +
         "\" userData=" + std::to_string(userData) + " -> " + std::to_string(answer);
}

} // namespace pyx::host
