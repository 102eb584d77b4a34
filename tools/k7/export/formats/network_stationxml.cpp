/*
 * Writes the stations of a network as one StationXML document, reads such a document back, and
 * takes the same model out of a single recording's document. The model holds station heads and
 * channel configurations as raw XML text, without dates or spans; writing parses those fragments
 * into a new tree and works the dates out from the spans. Both readers cut the fragments with
 * WithoutDates, and epochs join on equal text, so parsing and printing must stay in step: a change
 * to either makes equal configurations differ and splits epochs. Reading functions answer the
 * reason for a refusal, empty on success.
 */
#include "tools/k7/export/formats/network_stationxml.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <set>
#include <sstream>

#include "host/civil_time.h"
#include "tools/k7/export/formats/stationxml_document.h"
#include "tools/k7/run/sample_times.h"
#include "tools/k7/run/utc_time.h"

namespace pyx::k7 {
namespace {

// Every document and fragment is read alike, so that a channel's configuration reads back as
// the same text from any of them: line ends kept as they are (a text may hold a CR), a text of
// white space alone kept where it is an element's only content.
constexpr unsigned kParseOptions =
    (pugi::parse_default & ~pugi::parse_eol) | pugi::parse_ws_pcdata_single;

// Raw format adds no indentation or line breaks, so two fragments can be compared as plain
// strings.
std::string Raw(const pugi::xml_node& node) {
  std::ostringstream out;
  node.print(out, "", pugi::format_raw, pugi::encoding_utf8);
  return out.str();
}

// load_buffer parses a copy of the text, so the document does not depend on `text` afterwards.
// `result` is handed out because its description and offset go into the reader's message.
bool Parse(pugi::xml_document& doc, const std::string& text, pugi::xml_parse_result& result) {
  result = doc.load_buffer(text.data(), text.size(), kParseOptions, pugi::encoding_utf8);
  return static_cast<bool>(result);
}

// The copy of `element` without its dates, its spans and its channels, as XML text.
std::string WithoutDates(const pugi::xml_node& element) {
  // The cutting is done on a copy in a document of its own: ReadStation still needs the dates,
  // spans and channels of the original after taking the station's head.
  pugi::xml_document copy;
  pugi::xml_node node = copy.append_copy(element);
  node.remove_attribute("startDate");
  node.remove_attribute("endDate");
  node.remove_child("DataAvailability");
  // The first Channel is looked up anew after each removal, as a removed node cannot be stepped on
  // from. A Channel element has none inside it, so the same function serves heads and
  // configurations.
  for (pugi::xml_node channel = node.child("Channel"); channel; channel = node.child("Channel"))
    node.remove_child(channel);
  return Raw(node);
}

// A fragment of the model put into `parent` as written: its element and everything in it.
pugi::xml_node AppendFragment(pugi::xml_node parent, const std::string& fragment) {
  // The fragment's document ends with this function; append_copy makes a deep copy in the parent's
  // document, and the handle returned belongs to that one.
  pugi::xml_document doc;
  pugi::xml_parse_result result;
  Parse(doc, fragment, result);
  return parent.append_copy(doc.document_element());
}

// append_attribute does not look for an attribute of the same name, so `node` must come without
// dates, as WithoutDates leaves the fragments.
void Dates(pugi::xml_node node, EpochTime start, EpochTime end) {
  node.append_attribute("startDate") = EpochTimeIso(start).c_str();
  node.append_attribute("endDate") = EpochTimeIso(end).c_str();
}

// The epoch's spans as the channel's DataAvailability: its extent, then each recording's span. In
// the place the schema gives it, after the Description.
void Availability(pugi::xml_node channel, const ChannelEpoch& epoch) {
  const pugi::xml_node description = channel.child("Description");
  pugi::xml_node a = description ? channel.insert_child_after("DataAvailability", description)
                                 : channel.prepend_child("DataAvailability");
  // The extent repeats what the spans say. ReadSpans takes the Span children alone, and the
  // epoch's limits are worked out from them again.
  pugi::xml_node extent = a.append_child("Extent");
  extent.append_attribute("start") = EpochTimeIso(epoch.Start()).c_str();
  extent.append_attribute("end") = EpochTimeIso(epoch.End()).c_str();
  for (const ChannelSpan& s : epoch.spans) {
    pugi::xml_node span = a.append_child("Span");
    span.append_attribute("start") = EpochTimeIso(s.start).c_str();
    span.append_attribute("end") = EpochTimeIso(s.end).c_str();
    span.append_attribute("numberSegments") = std::to_string(s.segments).c_str();
  }
}

// Every text and attribute value of the document made valid text.
void MakeValid(pugi::xml_node node, ReplacedTexts& replaced, const std::string& what) {
  // Values are copied into strings before the check, and written back just where the valid text
  // differs, so an unaffected document keeps its text as parsed.
  for (pugi::xml_attribute a : node.attributes()) {
    const std::string value = a.value();
    const std::string valid = replaced.Valid(value, what);
    if (valid != value) a.set_value(valid.c_str());
  }
  if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata) {
    const std::string value = node.value();
    const std::string valid = replaced.Valid(value, what);
    if (valid != value) node.set_value(valid.c_str());
  }
  for (pugi::xml_node child : node.children())
    MakeValid(child, replaced, what);
}

std::size_t LineOf(const std::string& text, std::ptrdiff_t offset) {
  const auto end = text.begin() + std::clamp<std::ptrdiff_t>(offset, 0, std::ssize(text));
  return static_cast<std::size_t>(std::count(text.begin(), end, '\n')) + 1;
}

// "Station 101", "Channel BQ1 (location 01) of station 101".
std::string ChannelName(const pugi::xml_node& channel, const std::string& station) {
  return std::string("Channel ") + channel.attribute("code").value() + " (location " +
         channel.attribute("locationCode").value() + ") of station " + station;
}

// The dates of `node` read into `start` and `end`; the reason they cannot be, or empty.
std::string ReadDates(const pugi::xml_node& node, const std::string& name, EpochTime& start,
                      EpochTime& end) {
  for (const char* attribute : {"startDate", "endDate"}) {
    const pugi::xml_attribute a = node.attribute(attribute);
    if (!a) return name + " has no " + attribute;
    EpochTime& at = std::strcmp(attribute, "startDate") == 0 ? start : end;
    if (!ParseEpochTime(a.value(), at)) {
      return name + ": " + attribute + " \"" + a.value() + "\" is not a UTC time as k7 writes it";
    }
  }
  // Equal dates pass: a channel with a single sample starts and ends at the same time.
  if (end < start) return name + ": its endDate is before its startDate";
  return "";
}

// The spans of a channel's DataAvailability; the reason they cannot be read, or empty.
std::string ReadSpans(const pugi::xml_node& channel, const std::string& name,
                      std::vector<ChannelSpan>& spans) {
  // The spans' configuration index stays at its default here; NetworkStation::Add sets it when the
  // span joins a station.
  for (const pugi::xml_node span : channel.child("DataAvailability").children("Span")) {
    ChannelSpan s;
    if (!ParseEpochTime(span.attribute("start").value(), s.start) ||
        !ParseEpochTime(span.attribute("end").value(), s.end) || s.end < s.start) {
      return name + ": a DataAvailability Span whose start and end are not UTC times as k7 "
                    "writes them";
    }
    const std::string segments = span.attribute("numberSegments").value();
    // The number must take up the whole text: "3x" stops before the x and is refused, and so are
    // an empty text and "0". The error has to be checked because a failed conversion leaves
    // `segments` at its default of 1, which looks valid.
    const auto [end, error] =
        std::from_chars(segments.data(), segments.data() + segments.size(), s.segments);
    if (error != std::errc() || end != segments.data() + segments.size() || s.segments < 1) {
      return name + ": a DataAvailability Span without its numberSegments";
    }
    spans.push_back(s);
  }
  // The model keeps spans and not the channel's dates, so a channel without a Span would vanish
  // from the document when it is written again.
  if (spans.empty()) return name + " has no DataAvailability Span: not as k7 writes it";
  return "";
}

// The dates read here are checked and then dropped, since the model works them out from the spans.
// When a reason is answered, `station` may be partly filled; the caller discards it.
std::string ReadStation(const pugi::xml_node& node, NetworkStation& station) {
  station.code = node.attribute("code").value();
  if (station.code.empty()) return "a Station without a code";
  const std::string name = "Station " + station.code;
  EpochTime start = 0;
  EpochTime end = 0;
  std::string why = ReadDates(node, name, start, end);
  if (!why.empty()) return why;
  for (const char* needed : {"Latitude", "Longitude", "Elevation", "Site"}) {
    if (!node.child(needed)) return name + " has no " + needed;
  }
  station.head = WithoutDates(node);
  for (const pugi::xml_node channel : node.children("Channel")) {
    const std::string location = channel.attribute("locationCode").value();
    const std::string code = channel.attribute("code").value();
    // An empty locationCode is accepted, a missing one is not; the channel code must have text.
    if (code.empty() || !channel.attribute("locationCode")) {
      return name + " holds a Channel without a code or a locationCode";
    }
    const std::string channelName = ChannelName(channel, station.code);
    why = ReadDates(channel, channelName, start, end);
    if (!why.empty()) return why;
    std::vector<ChannelSpan> spans;
    why = ReadSpans(channel, channelName, spans);
    if (!why.empty()) return why;
    // The spans of one Channel element share this text. Add finds it among the station's
    // configurations or appends it, and joins spans of that configuration that overlap.
    const std::string element = WithoutDates(channel);
    for (const ChannelSpan& s : spans)
      station.Add(location, code, element, s);
  }
  return "";
}

} // namespace

std::string EpochTimeIso(EpochTime time) {
  // The remainder is brought into 0 to 999999999 for times before 1970 too: for -1 it is
  // 999999999, which leaves second -1, so the fraction still counts forward from a whole second.
  const EpochTime rest = ((time % kNanosPerSecond) + kNanosPerSecond) % kNanosPerSecond;
  const std::int64_t seconds = (time - rest) / kNanosPerSecond;
  std::string whole = UtcIso(seconds); // "...T10:30:00Z"
  if (rest == 0) return whole;
  char fraction[16];
  std::snprintf(fraction, sizeof fraction, ".%09lld", static_cast<long long>(rest));
  std::string f = fraction;
  // 500000000 becomes ".500000000" and then ".5". `rest` is not 0 here, so the loop stops at a
  // digit other than 0 before it reaches the point.
  while (f.back() == '0')
    f.pop_back();
  return whole.substr(0, whole.size() - 1) + f + "Z";
}

// Reads the form EpochTimeIso writes, and `time` is set only on success. An offset such as +00:00
// in place of the Z is refused.
bool ParseEpochTime(const std::string& text, EpochTime& time) {
  // YYYY-MM-DDTHH:MM:SS, up to nine decimals, Z.
  const auto digits = [&text](std::size_t at, std::size_t count, int& value) {
    if (at + count > text.size()) return false;
    value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
      if (std::isdigit(static_cast<unsigned char>(text[i])) == 0) return false;
      value = value * 10 + (text[i] - '0');
    }
    return true;
  };
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  // Twenty characters is the shortest form, without decimals. The size is tested first, so the
  // fixed positions below, and text[19] after them, lie within the text.
  if (text.size() < 20 || !digits(0, 4, year) || text[4] != '-' || !digits(5, 2, month) ||
      text[7] != '-' || !digits(8, 2, day) || text[10] != 'T' || !digits(11, 2, hour) ||
      text[13] != ':' || !digits(14, 2, minute) || text[16] != ':' || !digits(17, 2, second)) {
    return false;
  }
  std::size_t at = 19;
  std::int64_t nanos = 0;
  if (text[at] == '.') {
    std::size_t count = 0;
    for (++at; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])) != 0;
         ++at, ++count)
      nanos = nanos * 10 + (text[at] - '0');
    if (count == 0 || count > 9) return false;
    // Decimals are scaled to nanoseconds: ".5" has read 5 with a count of 1, and eight
    // multiplications by 10 make it 500000000.
    for (; count < 9; ++count)
      nanos *= 10;
  }
  // The length is compared first, so that a text ending in its decimals is refused before text[at]
  // is looked at. It also refuses anything after the Z.
  if (at + 1 != text.size() || text[at] != 'Z') return false;
  // Hour 24 and a leap second's 60 are refused as well.
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 59) {
    return false;
  }
  // A date past its month's end reads as another day: not one k7 writes.
  const std::int64_t days = DaysFromCivil(year, month, day);
  const CivilTime back = ToCivil(days * 86400);
  if (back.month != month || back.day != day) return false;
  time = (days * 86400 + hour * 3600 + minute * 60 + second) * kNanosPerSecond + nanos;
  return true;
}

std::string NetworkStationXml(const NetworkStations& stations) {
  pugi::xml_document doc;
  pugi::xml_node root = StationXmlRoot(doc, stations.created);
  pugi::xml_node network = root.append_child("Network");
  // The network code is plain text and is made valid here; heads and configurations are already
  // XML text.
  network.append_attribute("code") = ValidText(stations.network).c_str();
  if (!stations.empty()) {
    // Seeded from the first station and not from 0, which as a minimum would hold the start at
    // 1970 for later recordings. Without stations the network gets no dates.
    EpochTime start = stations.stations.begin()->second.Start();
    EpochTime end = stations.stations.begin()->second.End();
    for (const auto& [code, station] : stations.stations) {
      start = std::min(start, station.Start());
      end = std::max(end, station.End());
    }
    Dates(network, start, end);
  }
  for (const auto& [code, station] : stations.stations) {
    pugi::xml_document head;
    pugi::xml_parse_result result;
    Parse(head, station.head, result);
    const pugi::xml_node from = head.document_element();
    // The Station element is put together in order: the head's attributes, the dates, the head's
    // children, then the channels, which the schema places last.
    pugi::xml_node s = network.append_child("Station");
    for (const pugi::xml_attribute a : from.attributes())
      s.append_copy(a);
    Dates(s, station.Start(), station.End());
    for (const pugi::xml_node child : from.children())
      s.append_copy(child);
    // One Channel element per epoch, so a channel whose configuration changed once appears twice
    // with the same codes and different dates. `element` points into the station's configurations,
    // which stay unchanged during the loop.
    for (const ChannelEpoch& e : station.Epochs()) {
      pugi::xml_node channel = AppendFragment(s, *e.element);
      Dates(channel, e.Start(), e.End());
      Availability(channel, e);
    }
  }
  std::ostringstream out;
  // The indentation does not reach the configurations read back: kParseOptions drops white space
  // between elements.
  doc.save(out, "  ", pugi::format_indent, pugi::encoding_utf8);
  return out.str();
}

// `stations` is filled as the reading goes on. It should be empty at the call, as a station code
// already in it is reported as being there twice, and after a refusal it may hold part of the
// document.
std::string ReadNetworkStationXml(const std::string& text, const std::string& network,
                                  NetworkStations& stations, ReplacedTexts& replaced,
                                  const std::string& what) {
  pugi::xml_document doc;
  pugi::xml_parse_result result;
  if (!Parse(doc, text, result)) {
    return std::string("not XML: ") + result.description() + " at line " +
           std::to_string(LineOf(text, result.offset));
  }
  // Done before anything is taken out of the tree, so that heads, configurations and codes are cut
  // from valid text.
  MakeValid(doc, replaced, what);
  const pugi::xml_node root = doc.document_element();
  // pugixml does not resolve namespaces: xmlns is compared as an ordinary attribute, and a root
  // name with a prefix is refused.
  if (std::strcmp(root.name(), "FDSNStationXML") != 0 ||
      std::strcmp(root.attribute("xmlns").value(), kStationXmlNamespace) != 0) {
    return "not an FDSN StationXML document";
  }
  if (!root.child("Created") ||
      !ParseEpochTime(root.child("Created").text().get(), stations.created)) {
    return "no Created time as k7 writes it";
  }
  // ParseEpochTime has put nanoseconds into `created`, which the model keeps in whole seconds;
  // decimals are dropped.
  stations.created /= kNanosPerSecond;
  const auto networks = root.children("Network");
  const auto count = std::distance(networks.begin(), networks.end());
  if (count != 1) return "it holds " + std::to_string(count) + " networks, not one";
  const pugi::xml_node n = root.child("Network");
  if (network != n.attribute("code").value()) {
    return std::string("it holds network ") + n.attribute("code").value() + ", not " + network;
  }
  stations.network = network;
  for (const pugi::xml_node child : n.children()) {
    // Text between the stations is passed over, but another element is refused: the model has no
    // place for it, and writing the document again would lose it.
    if (child.type() != pugi::node_element) continue;
    if (std::strcmp(child.name(), "Station") != 0) {
      return std::string("its Network holds a ") + child.name() + ", which k7 does not write";
    }
    NetworkStation station;
    std::string why = ReadStation(child, station);
    if (!why.empty()) return why;
    // Checked before emplace, which would keep the first station and drop the second without a
    // word.
    if (stations.stations.count(station.code) != 0) return "Station " + station.code + " twice";
    const std::string code = station.code;
    stations.stations.emplace(code, std::move(station));
  }
  return "";
}

NetworkStations RecordingNetworkStations(const std::string& network, const std::string& document,
                                         const std::array<std::optional<SampleSpan>, 5>& spans,
                                         const std::vector<std::string>& replaced) {
  NetworkStations stations;
  stations.network = network;
  pugi::xml_document doc;
  pugi::xml_parse_result result;
  // A document that cannot be parsed gives the network code without stations, so merging it adds
  // no station.
  if (!Parse(doc, document, result)) return stations;
  EpochTime created = 0;
  // Without a readable Created the time stays 0, which loses to a later one when Merge takes the
  // maximum.
  if (ParseEpochTime(doc.document_element().child("Created").text().get(), created)) {
    stations.created = created / kNanosPerSecond;
  }
  // Where an element is missing, pugixml answers null nodes with empty values; the loop below then
  // finds no channel and no station is stored.
  const pugi::xml_node node = doc.document_element().child("Network").child("Station");
  NetworkStation station;
  station.code = node.attribute("code").value();
  station.head = WithoutDates(node);
  station.headReplaced = replaced;
  for (const pugi::xml_node channel : node.children("Channel")) {
    const std::string location = channel.attribute("locationCode").value();
    int band = 0;
    // The location code is the band's number: "03" gives 3 and takes spans[2]. A text that is not
    // a number leaves 0, which the range test skips, as it does a band without a span.
    std::from_chars(location.data(), location.data() + location.size(), band);
    if (band < 1 || band > 5 || !spans[band - 1]) continue;
    const SampleSpan& span = *spans[band - 1];
    station.Add(location, channel.attribute("code").value(), WithoutDates(channel),
                ChannelSpan{span.first, span.last, span.segments});
  }
  // A station without spans would answer 0 as its start and end, which would be written as 1970.
  if (!station.channels.empty()) {
    const std::string code = station.code;
    stations.stations.emplace(code, std::move(station));
  }
  return stations;
}

} // namespace pyx::k7
