#include "tools/k7/run/recording_start.h"

#include <optional>
#include <string>

#include "host/civil_time.h"
#include "station/header_population.h"
#include "station/station_query.h"

namespace pyx::k7 {

namespace {

// The text the converter's read gives of a stored value (SQLite's text of it); nullopt for a real,
// whose text k7 does not make.
std::optional<std::string> ConverterText(const StoredValue& value) {
  switch (value.kind) {
  case StoredValue::Kind::kNull:
    return std::string();
  case StoredValue::Kind::kInteger:
    return std::to_string(value.integer);
  case StoredValue::Kind::kReal:
    return std::nullopt;
  case StoredValue::Kind::kText:
  case StoredValue::Kind::kBlob:
    return value.bytes.substr(0, value.bytes.find('\0'));
  }
  return std::nullopt;
}

} // namespace

RecordingStart StartOfRecording(const StoredRow& row, std::int32_t host) {
  RecordingStart start{host, host};
  if (!row.read) return start;
  const std::optional<std::string> text = ConverterText(row.columns[kStartGPSTime]);
  if (!text) return start;
  const std::optional<std::int64_t> seconds = StartTimeSeconds64(*text);
  if (!seconds) return start;
  const std::int64_t first = DaysFromCivil(1, 1, 1) * 86400;
  const std::int64_t last = DaysFromCivil(10000, 1, 1) * 86400 - 1;
  if (*seconds < first || *seconds > last) return start;
  if (static_cast<std::uint32_t>(*seconds) != static_cast<std::uint32_t>(host)) return start;
  start.seconds = *seconds;
  return start;
}

} // namespace pyx::k7
