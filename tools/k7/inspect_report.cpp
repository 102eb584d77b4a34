/*
 * Turns the Inspection of one recording into indented text and into an ordered JSON object. Both
 * builders walk it in the same order: the verdict, the station row, the header with its channels,
 * then the bands, and both return early where there is no header or the header has no channels.
 * Stored bytes are treated differently: the text form escapes them to printable ASCII, while the
 * JSON form keeps them as they are and leaves bad UTF-8 to whoever dumps the object. The helpers
 * at the top are shared formatting, and Seconds also serves the CSV summary.
 */
#include "tools/k7/inspect_report.h"

#include <cstdio>

#include "tools/k7/band_end_text.h"
#include "tools/k7/band_table.h"
#include "tools/k7/utc_time.h"

namespace pyx::k7 {

using nlohmann::ordered_json;

std::string Seconds(double seconds) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.9f", seconds);
  std::string s = buf;
  // A finite number has nine decimals here, so the stripping stops at the point at the latest: 60
  // is printed as 60.000000000, shrinks to "60." and then loses the point, while the zero of 60
  // itself stays.
  while (!s.empty() && s.back() == '0')
    s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s;
}

// Works byte by byte, so the result is printable ASCII whatever the encoding: the UTF-8 bytes c3
// a9 become \xc3\xa9. The backslash is escaped as well, which keeps an escape apart from the same
// characters stored as text. The caller adds the enclosing quotes.
std::string Quoted(const std::string& bytes) {
  std::string out;
  for (const char ch : bytes) {
    // Where char is signed, a byte from 0x80 up would be negative and %02x would print it
    // sign-extended, as ffffffc3.
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c > 0x7E || c == '\'' || c == '\\') {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    } else {
      out += ch;
    }
  }
  return out;
}

// Each storage kind keeps a form of its own, like an SQL literal: 5 is an integer, 5.0 a real, '5'
// a text and x'35' a blob.
std::string StoredText(const StoredValue& v) {
  switch (v.kind) {
  case StoredValue::Kind::kNull:
    return "NULL";
  case StoredValue::Kind::kInteger:
    return std::to_string(v.integer);
  case StoredValue::Kind::kReal: {
    std::string s = Shortest(v.real);
    // The "n" matches inf and nan and the "e" an exponent, none of which may get a ".0" appended.
    if (s.find_first_of(".eEn") == std::string::npos) s += ".0"; // a real stays a real
    return s;
  }
  case StoredValue::Kind::kText:
    return "'" + Quoted(v.bytes) + "'";
  case StoredValue::Kind::kBlob: {
    std::string hex = "x'";
    for (const char ch : v.bytes) {
      char h[4];
      std::snprintf(h, sizeof h, "%02x", static_cast<unsigned char>(ch));
      hex += h;
    }
    return hex + "'";
  }
  }
  return "?";
}

namespace {

// 84 hundredths -> "0.84", -1231 -> "-12.31".
std::string Hundredths(std::int32_t h) {
  char buf[32];
  // Widened before the negation, because the lowest 32-bit value has no positive counterpart in 32
  // bits. The sign is printed separately: -5 / 100 is 0, so -5 would otherwise lose its minus
  // instead of giving "-0.05".
  const std::int64_t a = h < 0 ? -static_cast<std::int64_t>(h) : h;
  std::snprintf(buf, sizeof buf, "%s%lld.%02lld", h < 0 ? "-" : "", static_cast<long long>(a / 100),
                static_cast<long long>(a % 100));
  return buf;
}

std::string KindName(std::int32_t kind) {
  return kind == 1 ? "electric" : kind == 2 ? "magnetic" : "kind " + std::to_string(kind);
}

std::string AxisName(std::int32_t axis) {
  return axis == 1 ? "x" : axis == 2 ? "y" : axis == 3 ? "z" : std::to_string(axis);
}

std::string Plural(std::int64_t n, const char* one, const char* many) {
  return Grouped(n) + " " + (n == 1 ? one : many);
}

// The row in six lines of related columns.
constexpr int kRowGroups[][5] = {{0, 1, 2, -1, -1},    {3, 4, 5, 6, -1},     {7, 8, 9, 10, -1},
                                 {11, 12, 13, -1, -1}, {14, 15, 16, 17, -1}, {18, 19, 20, -1, -1}};

// Whole thousands are shown in kHz only from 24000 up: 24000 gives "24 kHz", 2400 gives "2400 Hz".
// A fraction of a hertz is cut off.
std::string RateText(double rate) {
  return rate >= 1000 && static_cast<long long>(rate) % 1000 == 0 && rate >= 24000
             ? std::to_string(static_cast<long long>(rate / 1000)) + " kHz"
             : std::to_string(static_cast<long long>(rate)) + " Hz";
}

// Accepts both separators, so a path written on either kind of system is shortened; a path without
// one is returned whole.
std::string FileName(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

// Lines are appended from the general to the particular, and the two early returns below leave out
// what has no data to show. The skip reason takes precedence over the whole or not whole verdict.
std::string InspectText(const Inspection& in) {
  std::string t = in.path;
  const std::string skip = in.SkipReason();
  if (!skip.empty()) {
    t += ": skipped: " + skip;
    // The database's message is added only when the station read itself failed, so a recording
    // skipped for another reason doesn't show it.
    if (in.run.report.station != StationReadResult::kRead && !in.DatabaseMessage().empty()) {
      t += " (SQLite: " + in.DatabaseMessage() + ")";
    }
  } else {
    t += in.Complete() ? ": imported whole" : ": not imported whole";
  }
  t += "\n";

  if (in.row.read) {
    t += "  station row\n";
    for (const auto& group : kRowGroups) {
      t += "    ";
      for (const int c : group) {
        // Groups are padded with -1 to five entries, so the first negative index ends the line; it
        // must not reach the column arrays.
        if (c < 0) break;
        if (c != group[0]) t += ", ";
        t += std::string(kStationColumns[c]) + " " + StoredText(in.row.columns[c]);
      }
      t += "\n";
    }
  } else if (in.run.report.station == StationReadResult::kRead) {
    // The converter read the row and k7's own read of it did not: the step failed.
    t += "  station row: none (" + in.row.message + "), read as a row of NULLs\n";
  }

  if (!in.header) return t;
  const HeaderFields& h = *in.header;
  t += "  header: station " + std::to_string(h.station) + ", line \"" + Quoted(h.line) +
       "\", start " + std::to_string(h.start) + " = " + UtcText(h.start) + ", " +
       Plural(static_cast<std::int64_t>(h.channels.size()), "channel", "channels") + "\n";
  for (const HeaderChannel& c : h.channels) {
    t += "    channel " + std::to_string(c.number) + ": " + c.Name() + " (type " +
         std::to_string(c.type) + "), " + KindName(c.kind) + ", axis " + AxisName(c.axis) +
         ", azimuth " + Shortest(c.azimuth) + ", gain " + std::to_string(c.GainNumerator()) + "/" +
         std::to_string(c.GainDenominator());
    // Kind 1, electric, is described by its length, resistance field and the ac and dc values;
    // every other kind, unknown ones included, by its sensor text.
    if (c.kind == 1) {
      t += ", length " + Shortest(c.length) + " m, res " + Shortest(c.res) + ", ac " +
           Hundredths(c.acHundredths) + ", dc " + Hundredths(c.dcHundredths);
    } else {
      t += ", sensor " + Quoted(c.sensorText);
    }
    t += "\n";
  }
  if (h.channels.empty()) return t;
  t += std::string("  registered with the host: ") + (in.run.registered ? "yes" : "no") + "\n";

  for (const BandInspection& b : in.bands) {
    const BandInfo& info = Band(b.band);
    const BandReport& r = b.report;
    t += "  band " + std::to_string(b.band) + " (" + RateText(info.rate) + "): ";
    // A band that was not read gets this one line, without file, counts or an end. A missing file,
    // by contrast, still gets its "ended" line below.
    if (r.end == BandEnd::kNotRead) {
      t += "not read\n";
      continue;
    }
    t += FileName(b.seen.file);
    if (!b.seen.opened) {
      t += " missing\n";
    } else {
      t += ", " + Plural(static_cast<std::int64_t>(r.fileSize), "byte", "bytes") + "\n";
      // The duration is derived from the scans, not from the marks: 7200 scans at 2400 Hz are 3 s.
      // Imported bytes stand beside the file size, so a band that stopped early shows how far it
      // got.
      t += "    delivered " + Plural(r.delivered, "record", "records") + ", " +
           Plural(b.seen.scans, "scan", "scans") + ", " +
           Seconds(static_cast<double>(b.seen.scans) / info.rate) + " s; " + Grouped(r.consumed) +
           " of " + Grouped(r.fileSize) + " bytes imported\n";
      for (const SegmentMark& m : b.marks) {
        // Mark records are counted from 0 in the inspection and shown from 1; the cast makes the
        // addition 64-bit.
        t += "    mark at record " + Grouped(static_cast<std::int64_t>(m.record) + 1) + ": " +
             std::to_string(m.seconds) + " = " + UtcText(m.seconds) + ", flag " +
             std::to_string(m.flag) + "\n";
      }
    }
    t += "    ended: " + DescribeEnd(r) + "\n";
  }
  if (in.run.report.interrupted) t += "  interrupted: the system ran out of memory\n";
  return t;
}

namespace {

// A single-precision value as the shortest decimal that reads back as it, not as its double.
ordered_json FloatJson(float value) {
  // The float 0.1 widened directly would appear as 0.10000000149011612; going through its shortest
  // text gives the double 0.1.
  return std::stod(Shortest(value));
}

ordered_json StoredJson(const StoredValue& v) {
  switch (v.kind) {
  case StoredValue::Kind::kNull:
    return nullptr;
  case StoredValue::Kind::kInteger:
    return v.integer;
  case StoredValue::Kind::kReal:
    return v.real;
  case StoredValue::Kind::kText:
    return v.bytes;
  // A blob becomes an object holding its hex digits, so a script can tell it from a text with the
  // same characters.
  case StoredValue::Kind::kBlob: {
    std::string hex;
    for (const char ch : v.bytes) {
      char h[4];
      std::snprintf(h, sizeof h, "%02x", static_cast<unsigned char>(ch));
      hex += h;
    }
    return ordered_json{{"blob", hex}};
  }
  }
  return nullptr;
}

// The keys are the same for every end; those that don't apply are null, so a reader can look them
// up without testing for their presence.
ordered_json EndJson(const BandReport& r) {
  ordered_json e;
  e["reason"] = ReasonCode(r.end);
  e["text"] = ToString(r.end);
  e["description"] = DescribeEnd(r);
  if (EndsAtRecord(r.end)) {
    e["record"] = r.endRecord;
    e["offset"] = r.endOffset;
  } else {
    e["record"] = nullptr;
    e["offset"] = nullptr;
  }
  if (const char* field = EndField(r.end)) {
    e["field"] = field;
    e["found"] = r.found;
    e["expected"] = r.expected;
  } else {
    e["field"] = nullptr;
    e["found"] = nullptr;
    e["expected"] = nullptr;
  }
  return e;
}

} // namespace

// Every return path sets the same top-level keys, in the order they are inserted here. A new key
// has to be added on the path without a header too.
ordered_json InspectJson(const Inspection& in) {
  ordered_json j;
  j["path"] = in.path;
  j["complete"] = in.Complete();
  const std::string skip = in.SkipReason();
  // Both branches are wrapped because nullptr and a string have no common type for the
  // conditional.
  j["skipped"] = skip.empty() ? ordered_json(nullptr) : ordered_json(skip);
  ordered_json station;
  station["result"] = ReasonCode(in.run.report.station);
  station["text"] = ToString(in.run.report.station);
  station["sqliteMessage"] =
      in.DatabaseMessage().empty() ? ordered_json(nullptr) : ordered_json(in.DatabaseMessage());
  station["reads"] = in.databaseReads;
  station["changed"] =
      in.databaseChange.empty() ? ordered_json(nullptr) : ordered_json(in.databaseChange);
  j["stationRead"] = station;
  if (in.row.read) {
    ordered_json row;
    for (int c = 0; c < kStationColumnCount; ++c)
      row[kStationColumns[c]] = StoredJson(in.row.columns[c]);
    j["stationRow"] = row;
  } else {
    j["stationRow"] = nullptr;
  }
  if (!in.header) {
    j["header"] = nullptr;
    j["registered"] = false;
    j["interrupted"] = in.run.report.interrupted;
    j["bands"] = ordered_json::array();
    return j;
  }
  const HeaderFields& h = *in.header;
  ordered_json header;
  header["station"] = h.station;
  header["line"] = h.line;
  header["start"] = h.start;
  header["startUtc"] = UtcIso(h.start);
  header["channels"] = ordered_json::array();
  for (const HeaderChannel& c : h.channels) {
    ordered_json ch;
    ch["number"] = c.number;
    ch["name"] = c.Name();
    ch["type"] = c.type;
    ch["sensorKind"] = c.kind;
    ch["axis"] = c.axis;
    ch["azimuth"] = FloatJson(c.azimuth);
    ch["gain"] = {{"numerator", c.GainNumerator()}, {"denominator", c.GainDenominator()}};
    if (c.kind == 1) {
      ch["length"] = FloatJson(c.length);
      ch["res"] = FloatJson(c.res);
      ch["acHundredths"] = c.acHundredths;
      ch["dcHundredths"] = c.dcHundredths;
    } else {
      ch["sensor"] = c.sensorText;
    }
    header["channels"].push_back(ch);
  }
  j["header"] = header;
  j["registered"] = in.run.registered;
  j["interrupted"] = in.run.report.interrupted;
  j["bands"] = ordered_json::array();
  // Without channels the bands stay an empty array, matching the text form, which stops at the
  // same point.
  if (h.channels.empty()) return j;
  for (const BandInspection& b : in.bands) {
    const BandInfo& info = Band(b.band);
    const BandReport& r = b.report;
    ordered_json band;
    band["band"] = b.band;
    band["digit"] = info.digit;
    band["rate"] = info.rate;
    band["file"] = b.seen.file;
    band["present"] = b.seen.opened;
    // Null keeps a missing file apart from a present one of 0 bytes.
    band["size"] = b.seen.opened ? ordered_json(r.fileSize) : ordered_json(nullptr);
    band["recordsDelivered"] = r.delivered;
    band["scans"] = b.seen.scans;
    band["seconds"] = static_cast<double>(b.seen.scans) / info.rate;
    band["bytesImported"] = r.consumed;
    band["marks"] = ordered_json::array();
    for (const SegmentMark& m : b.marks) {
      band["marks"].push_back({{"record", static_cast<std::int64_t>(m.record) + 1},
                               {"seconds", m.seconds},
                               {"utc", UtcIso(m.seconds)},
                               {"flag", m.flag}});
    }
    band["end"] = EndJson(r);
    j["bands"].push_back(band);
  }
  return j;
}

// Takes the finished objects of all recordings, so they are in memory together; an empty vector
// gives an empty array, not null.
ordered_json InspectRunJson(const std::vector<ordered_json>& recordings, bool complete) {
  ordered_json j;
  j["complete"] = complete;
  j["recordings"] = recordings;
  return j;
}

} // namespace pyx::k7
