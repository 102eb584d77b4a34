/*
 * Renders one finished Inspection in two forms, as an indented text report and as an ordered JSON
 * object, reading the same data for both and changing none of it. InspectText joins the sections
 * in a fixed order and stops early when there is no header or no channel, while InspectJson keeps
 * its top-level keys in those cases and fills them with null or empty arrays. The user's clock
 * offset is passed down to the recording, segment and join times; the host sections leave it out,
 * because they show the seconds as the host gets them.
 */
#include "tools/k7/inspect/inspect_report.h"

#include <cstdio>

#include "tools/k7/run/band_end_text.h"
#include "tools/k7/run/band_table.h"
#include "tools/k7/run/quoted_bytes.h"
#include "tools/k7/run/rate_text.h"
#include "tools/k7/run/utc_time.h"

namespace pyx::k7 {

using nlohmann::ordered_json;

// Prints nine decimals, then strips the zeros at the end: 1.5 goes from "1.500000000" to "1.5".
std::string Seconds(double seconds) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.9f", seconds);
  std::string s = buf;
  while (!s.empty() && s.back() == '0')
    s.pop_back();
  // A whole number is left with a bare point, as 100 is with "100.", and the point also stopped
  // the loop from eating the zeros before it.
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s;
}

namespace {

// 84 hundredths -> "0.84", -1231 -> "-12.31".
std::string Hundredths(std::int32_t h) {
  char buf[32];
  // Widened before the sign is turned, as the lowest 32-bit value has no positive counterpart in
  // 32 bits. The sign is printed on its own because the whole part can be 0: -5 gives "-0.05".
  const std::int64_t a = h < 0 ? -static_cast<std::int64_t>(h) : h;
  std::snprintf(buf, sizeof buf, "%s%lld.%02lld", h < 0 ? "-" : "", static_cast<long long>(a / 100),
                static_cast<long long>(a % 100));
  return buf;
}

// A kind other than these two keeps its number in the text, so an unexpected value in a header
// stays visible.
std::string KindName(std::int32_t kind) {
  return kind == 1 ? "electric" : kind == 2 ? "magnetic" : "kind " + std::to_string(kind);
}

std::string AxisName(std::int32_t axis) {
  return axis == 1 ? "x" : axis == 2 ? "y" : axis == 3 ? "z" : std::to_string(axis);
}

// Only exactly 1 takes the singular; 0 takes the plural form.
std::string Plural(std::int64_t n, const char* one, const char* many) {
  return Grouped(n) + " " + (n == 1 ? one : many);
}

// The row in six lines of related columns.
constexpr int kRowGroups[][5] = {{0, 1, 2, -1, -1},    {3, 4, 5, 6, -1},     {7, 8, 9, 10, -1},
                                 {11, 12, 13, -1, -1}, {14, 15, 16, 17, -1}, {18, 19, 20, -1, -1}};

// Cuts at the last slash or backslash, whichever comes later; a path with neither is returned
// whole.
std::string FileName(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// ---- the text report, section by section ----

std::string TitleText(const Inspection& in) {
  // A skip line takes the place of the usual title, and the sections after it are still added
  // where their data exist.
  const std::string skipped = in.SkipLine();
  if (!skipped.empty()) return skipped + "\n";
  return in.path + (in.Complete() ? ": imported whole\n" : ": not imported whole\n");
}

std::string StationRowText(const Inspection& in) {
  if (!in.row.read) return ""; // the converter's read of it failed: the skip line says why
  std::string t = "  station row\n";
  for (const auto& group : kRowGroups) {
    t += "    ";
    for (const int c : group) {
      // -1 pads the shorter groups, so the first one ends the line.
      if (c < 0) break;
      // Tells the first column by its number, which works because no group names a column twice.
      if (c != group[0]) t += ", ";
      t += std::string(kStationColumns[c]) + " " + StoredText(in.row.columns[c]);
    }
    t += "\n";
  }
  return t;
}

// What clock the start is on: the instrument's GPS receiver's, read as UTC, and the offset the
// user corrects it by.
std::string ClockText(std::int64_t clockOffset) {
  if (clockOffset == 0) return "startGPSTime read as UTC";
  // std::to_string writes a minus but no plus, so the plus is added here: 5 gives "+5 s", -5 gives
  // "-5 s".
  return "startGPSTime read as UTC, corrected by " + std::string(clockOffset > 0 ? "+" : "") +
         std::to_string(clockOffset) + " s";
}

std::string ChannelText(const HeaderChannel& c) {
  std::string t = "    channel " + std::to_string(c.number) + ": " + c.Name() + " (type " +
                  std::to_string(c.type) + "), " + KindName(c.kind) + ", axis " + AxisName(c.axis) +
                  ", azimuth " + Shortest(c.azimuth) + ", gain " +
                  std::to_string(c.GainNumerator()) + "/" + std::to_string(c.GainDenominator());
  // Kind 1 is the electric one, described by its length, res, ac and dc; any other kind, an
  // unknown one included, shows the sensor text. ChannelJson makes the same choice and must stay
  // in step.
  if (c.kind == 1) {
    t += ", length " + Shortest(c.length) + " m, res " + Shortest(c.res) + ", ac " +
         Hundredths(c.acHundredths) + ", dc " + Hundredths(c.dcHundredths);
  } else {
    t += ", sensor " + Quoted(c.sensorText);
  }
  return t + "\n";
}

std::string RecordingText(const HeaderFields& h, std::int64_t clockOffset) {
  // The offset is added only for display, so the header keeps the second as recorded, and
  // ClockText says beside it what was added.
  std::string t =
      "  recording: station " + std::to_string(h.station) + ", line \"" + Quoted(h.line) +
      "\", start " + UtcText(h.start.seconds + clockOffset) + " (" + ClockText(clockOffset) +
      "), " + Plural(static_cast<std::int64_t>(h.channels.size()), "channel", "channels") + "\n";
  for (const HeaderChannel& c : h.channels)
    t += ChannelText(c);
  return t;
}

std::string JoinText(const SegmentJoin& j, std::int64_t rate, std::int64_t clockOffset) {
  return std::string("    ") + (j.gap() ? "gap" : "overlap") + " between segments " +
         std::to_string(j.before) + " and " + std::to_string(j.before + 1) + " at record " +
         Grouped(j.record) + ": " + SampleTimeText(j.from, rate, clockOffset) + " to " +
         SampleTimeText(j.to, rate, clockOffset) + ", " + SampleSeconds(j.length(), rate) + " s, " +
         Plural(j.length(), "sample", "samples") + "\n";
}

// The band's samples in time: its segments from first start to last end, then every gap and
// overlap between them.
std::string SegmentsText(const BandInspection& b, std::int64_t clockOffset) {
  // Also guards front() and back() below, which need at least one segment.
  if (b.segments.empty()) return "";
  const auto rate = static_cast<std::int64_t>(Band(b.band).rate);
  const SampleTime first{b.segments.front().start, 0};
  std::string t = "    " +
                  Plural(static_cast<std::int64_t>(b.segments.size()), "segment", "segments") +
                  ", " + SampleTimeText(first, rate, clockOffset) + " to " +
                  SampleTimeText(SegmentEnd(b.segments.back(), rate), rate, clockOffset) + ": " +
                  TallyText(TallyJoins(b.joins), rate) + "\n";
  for (const SegmentJoin& j : b.joins)
    t += JoinText(j, rate, clockOffset);
  return t;
}

std::string BandText(const BandInspection& b, std::int64_t clockOffset) {
  const BandInfo& info = Band(b.band);
  const BandReport& r = b.report;
  std::string t = "  band " + std::to_string(b.band) + " (" + RateText(info.rate) + "): ";
  // A band that was not read has no file details or end to describe, so its text is this one line.
  if (r.end == BandEnd::kNotRead) return t + "not read\n";
  t += FileName(b.seen.file);
  // A missing file gets no size, record or segment lines, but the closing line that says how the
  // band ended still follows.
  if (!b.seen.opened) {
    t += " missing\n";
  } else {
    t += ", " + Plural(static_cast<std::int64_t>(r.fileSize), "byte", "bytes") + "\n";
    // The duration comes from the scans and the band's rate, not from the segments' times: 3600
    // scans at a rate of 2400 are 1.5 s, whatever gaps lie between them.
    t += "    delivered " + Plural(r.delivered, "record", "records") + ", " +
         Plural(b.seen.scans, "scan", "scans") + ", " +
         Seconds(static_cast<double>(b.seen.scans) / info.rate) + " s; " + Grouped(r.consumed) +
         " of " + Grouped(r.fileSize) + " bytes imported\n";
    t += SegmentsText(b, clockOffset);
  }
  return t + "    ended: " + DescribeEnd(r) + "\n";
}

// A second the host receives, as it reads it: "1557657000 = 2019-05-12 10:30:00 UTC", and where it
// wrapped, the recording's time it stands for: "-2147483646 = 1901-12-13 20:45:54 UTC (wrapped:
// the 32-bit second of 2038-01-19 03:14:10 UTC)".
std::string HostSecondText(const RecordingStart& start, std::int32_t seconds) {
  // No clock offset is added, since this is the number the host itself reads.
  std::string t = std::to_string(seconds) + " = " + UtcText(seconds);
  if (start.Wrapped(seconds))
    t += " (wrapped: the 32-bit second of " + UtcText(start.Of(seconds)) + ")";
  return t;
}

// What the host receives, as it receives it: the registration with the header's start second,
// and every segment mark of every band (a missing band file's at the start, with two scans of
// zeros after it).
std::string HostText(const Inspection& in) {
  // Needs a header; InspectText returns before this call when there is none.
  const HeaderFields& h = *in.header;
  std::string t = "  host\n";
  t += std::string("    registration: ") + (in.run.registered ? "yes" : "no") + ", header start " +
       HostSecondText(h.start, h.start.host) + "\n";
  for (const BandInspection& b : in.bands) {
    if (b.report.end == BandEnd::kFileMissing) {
      t += "    band " + std::to_string(b.band) +
           " mark for the missing file: " + HostSecondText(h.start, h.start.host) +
           ", flag 0, then two scans of " + "zeros\n";
    }
    for (const SegmentMark& m : b.marks) {
      // Marks count records from 0 and the report from 1, so a mark at record 0 is printed as
      // record 1. HostJson adds the same 1.
      t += "    band " + std::to_string(b.band) + " mark at record " +
           Grouped(static_cast<std::int64_t>(m.record) + 1) + ": " +
           HostSecondText(h.start, m.seconds) + ", flag " + std::to_string(m.flag) + "\n";
    }
  }
  return t;
}

} // namespace

// Without a header the report ends after the station row. With a header but no channels it ends
// after the recording line, so neither the bands nor the host section appear.
std::string InspectText(const Inspection& in, std::int64_t clockOffset) {
  std::string t = TitleText(in) + StationRowText(in);
  if (!in.header) return t;
  t += RecordingText(*in.header, clockOffset);
  if (in.header->channels.empty()) return t;
  for (const BandInspection& b : in.bands)
    t += BandText(b, clockOffset);
  if (in.run.report.interrupted) t += "  interrupted: the system ran out of memory\n";
  return t + HostText(in);
}

// Gives the same tally of gaps and overlaps as the band's segment line in the text report, or an
// empty text for a band without segments.
std::string BandJoinSummary(const BandInspection& band) {
  if (band.segments.empty()) return "";
  return TallyText(TallyJoins(band.joins), static_cast<std::int64_t>(Band(band.band).rate));
}

namespace {

// A single-precision value as the shortest decimal that reads back as it, not as its double.
ordered_json FloatJson(float value) {
  // Widening the float directly would show its binary rounding: 0.1f becomes 0.10000000149011612.
  // Going through the shortest text gives the double 0.1, which prints as 0.1.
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
    // The bytes go in as stored, valid UTF-8 or not; RecordingJsonText makes such strings valid
    // before it dumps them.
    return v.bytes;
  case StoredValue::Kind::kBlob: {
    std::string hex;
    for (const char ch : v.bytes) {
      char h[4];
      // Without the cast a byte such as 0xff could be a negative char, widen to ffffffff and
      // overfill the two digits h has room for.
      std::snprintf(h, sizeof h, "%02x", static_cast<unsigned char>(ch));
      hex += h;
    }
    // Wrapped in an object, so that a blob cannot be mistaken for a text that happens to hold hex
    // digits.
    return ordered_json{{"blob", hex}};
  }
  }
  return nullptr;
}

// Writes the same keys for every kind of end, with null where the end has no record or no field,
// so a reader need not test whether a key exists.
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
  // A null name means the end is not about one field's value, and then found and expected have no
  // meaning either.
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

// ---- the JSON document, object by object ----

ordered_json StationReadJson(const Inspection& in) {
  ordered_json station;
  station["result"] = ReasonCode(in.run.report.station);
  station["text"] = ToString(in.run.report.station);
  // An empty message becomes null rather than an empty string; "changed" below follows the same
  // rule.
  station["sqliteMessage"] =
      in.DatabaseMessage().empty() ? ordered_json(nullptr) : ordered_json(in.DatabaseMessage());
  station["reads"] = in.databaseReads;
  station["changed"] =
      in.databaseChange.empty() ? ordered_json(nullptr) : ordered_json(in.databaseChange);
  return station;
}

ordered_json StationRowJson(const Inspection& in) {
  // Null says the row itself was not read, which differs from a row whose columns are null.
  if (!in.row.read) return nullptr;
  ordered_json row;
  for (int c = 0; c < kStationColumnCount; ++c)
    row[kStationColumns[c]] = StoredJson(in.row.columns[c]);
  return row;
}

ordered_json ChannelJson(const HeaderChannel& c) {
  ordered_json ch;
  ch["number"] = c.number;
  ch["name"] = c.Name();
  ch["type"] = c.type;
  // Kind and axis stay plain numbers here, where the text report turns the known ones into names.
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
  return ch;
}

ordered_json HeaderJson(const HeaderFields& h, std::int64_t clockOffset) {
  ordered_json header;
  header["station"] = h.station;
  header["line"] = h.line;
  // "start" is the recorded second and "startUtc" the corrected time, so they differ by the
  // offset: with 1557657000 and an offset of 5, "startUtc" stands for 10:30:05, not 10:30:00.
  header["start"] = h.start.seconds;
  header["startUtc"] = UtcIso(h.start.seconds + clockOffset);
  header["clockOffset"] = clockOffset;
  // Set as an array first, because a key that is never pushed to would otherwise be absent instead
  // of [].
  header["channels"] = ordered_json::array();
  for (const HeaderChannel& c : h.channels)
    header["channels"].push_back(ChannelJson(c));
  return header;
}

ordered_json SegmentJson(const BandSegment& s, std::int64_t rate, std::int64_t clockOffset) {
  return {{"number", s.number},
          {"record", s.record},
          {"startUtc", SampleTimeIso({s.start, 0}, rate, clockOffset)},
          {"endUtc", SampleTimeIso(SegmentEnd(s, rate), rate, clockOffset)},
          {"scans", s.scans}};
}

ordered_json JoinJson(const SegmentJoin& j, std::int64_t rate, std::int64_t clockOffset) {
  // The braces after "segments" hold two numbers, so nlohmann makes them an array; the outer pairs
  // begin with strings and become an object's members.
  return {{"segments", {j.before, j.before + 1}},
          {"record", j.record},
          {"fromUtc", SampleTimeIso(j.from, rate, clockOffset)},
          {"toUtc", SampleTimeIso(j.to, rate, clockOffset)},
          {"seconds", static_cast<double>(j.length()) / static_cast<double>(rate)},
          {"samples", j.length()}};
}

ordered_json BandJson(const BandInspection& b, std::int64_t clockOffset) {
  const BandInfo& info = Band(b.band);
  const auto rate = static_cast<std::int64_t>(info.rate);
  const BandReport& r = b.report;
  ordered_json band;
  band["band"] = b.band;
  band["digit"] = info.digit;
  band["rate"] = info.rate;
  band["file"] = b.seen.file;
  band["present"] = b.seen.opened;
  // Null for a file that was not opened keeps it apart from a file that is there with 0 bytes.
  band["size"] = b.seen.opened ? ordered_json(r.fileSize) : ordered_json(nullptr);
  band["recordsDelivered"] = r.delivered;
  band["scans"] = b.seen.scans;
  band["seconds"] = static_cast<double>(b.seen.scans) / info.rate;
  band["bytesImported"] = r.consumed;
  band["segments"] = ordered_json::array();
  for (const BandSegment& s : b.segments)
    band["segments"].push_back(SegmentJson(s, rate, clockOffset));
  band["gaps"] = ordered_json::array();
  band["overlaps"] = ordered_json::array();
  // Splits the one list of joins in two, each keeping the order the joins had.
  for (const SegmentJoin& j : b.joins)
    band[j.gap() ? "gaps" : "overlaps"].push_back(JoinJson(j, rate, clockOffset));
  band["end"] = EndJson(r);
  return band;
}

// A mark as the host receives it; where its second wrapped, "wrappedFrom" after "utc" gives the
// recording's time it stands for.
ordered_json MarkJson(const RecordingStart& start, int band, const ordered_json& record,
                      std::int32_t seconds, std::int32_t flag) {
  ordered_json mark = {
      {"band", band}, {"record", record}, {"seconds", seconds}, {"utc", UtcIso(seconds)}};
  // ordered_json keeps keys in the order they are added, which is why the flag is added after this
  // and not in the list above.
  if (start.Wrapped(seconds)) mark["wrappedFrom"] = UtcIso(start.Of(seconds));
  mark["flag"] = flag;
  return mark;
}

ordered_json HostJson(const Inspection& in) {
  ordered_json host;
  host["registered"] = in.run.registered;
  host["start"] = in.header ? ordered_json(in.header->start.host) : ordered_json(nullptr);
  // The header is tested first, since this object is written even when there is none.
  if (in.header && in.header->start.Wrapped(in.header->start.host))
    host["wrappedFrom"] = UtcIso(in.header->start.seconds);
  host["marks"] = ordered_json::array();
  for (const BandInspection& b : in.bands) {
    // A missing file's mark is built from the header's start, so it needs a header. Its record is
    // null because no record carries it, and its flag is 0, as in HostText.
    if (in.header && b.report.end == BandEnd::kFileMissing) {
      host["marks"].push_back(
          MarkJson(in.header->start, b.band, nullptr, in.header->start.host, 0));
    }
    for (const SegmentMark& m : b.marks) {
      // With no header a default RecordingStart stands in, so the marks can still be listed.
      host["marks"].push_back(MarkJson(in.header ? in.header->start : RecordingStart{}, b.band,
                                       static_cast<std::int64_t>(m.record) + 1, m.seconds, m.flag));
    }
  }
  return host;
}

} // namespace

// Bands are listed under the same condition as in InspectText, a header with at least one channel,
// but the host object is written in every case.
ordered_json InspectJson(const Inspection& in, std::int64_t clockOffset) {
  ordered_json j;
  j["path"] = in.path;
  j["complete"] = in.Complete();
  const std::string skip = in.SkipReason();
  j["skipped"] = skip.empty() ? ordered_json(nullptr) : ordered_json(skip);
  j["stationRead"] = StationReadJson(in);
  j["stationRow"] = StationRowJson(in);
  j["header"] = in.header ? HeaderJson(*in.header, clockOffset) : ordered_json(nullptr);
  j["interrupted"] = in.run.report.interrupted;
  j["bands"] = ordered_json::array();
  if (in.header && !in.header->channels.empty()) {
    for (const BandInspection& b : in.bands)
      j["bands"].push_back(BandJson(b, clockOffset));
  }
  j["host"] = HostJson(in);
  return j;
}

} // namespace pyx::k7
