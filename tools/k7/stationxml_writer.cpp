/*
 * Builds an FDSN StationXML document in memory and returns it as text. StationXml lays out one
 * network with one station, and under it a channel element for every header channel in every band
 * that was written; AddResponse adds the path from input voltage to counts to each. Small helpers
 * do the writing: Text cleans its strings through XmlSafe, and Value leaves out numbers that are
 * not finite.
 */
#include "tools/k7/stationxml_writer.h"

#include <pugixml.hpp>

#include <cmath>
#include <sstream>

#include "tools/k7/band_table.h"
#include "tools/k7/channel_codes.h"
#include "tools/k7/utc_time.h"

namespace pyx::k7 {
namespace {

// The unit of the values the host receives (full scale 10000) at the digitiser's input, and
// of the channel's input before its gain.
constexpr const char* kHostUnit = "mV";
constexpr const char* kHostUnitDescription = "millivolts, as the host receives the values";
constexpr const char* kCountUnit = "count";
constexpr double kGainFrequency = 1.0; // Hz: below the Nyquist frequency of every band

// Text as XML 1.0 takes it: valid UTF-8 without control characters; any other byte becomes "?".
std::string XmlSafe(const std::string& bytes) {
  // The lead byte gives the length n of the sequence, 0 for a byte that cannot start one. Line
  // breaks count as control characters here, so "a", newline, "b" becomes "a?b"; a tab stays.
  std::string out;
  for (std::size_t i = 0; i < bytes.size();) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    std::size_t n = c < 0x80           ? 1
                    : (c >> 5) == 0x6  ? 2
                    : (c >> 4) == 0xE  ? 3
                    : (c >> 3) == 0x1E ? 4
                                       : 0;
    bool valid = n > 0 && i + n <= bytes.size() && (n > 1 || c >= 0x20 || c == '\t');
    for (std::size_t k = 1; valid && k < n; ++k)
      valid = (static_cast<unsigned char>(bytes[i + k]) & 0xC0) == 0x80;
    // Lead bytes C0 and C1 could only spell ASCII characters in two bytes, a form UTF-8 forbids.
    if (valid && n == 2) valid = c >= 0xC2;
    if (!valid) {
      out += '?';
      // Only one byte is skipped, so that what follows is judged by itself: the bytes E9 20 41
      // announce three bytes but lack the continuation, and give "? A".
      ++i;
      continue;
    }
    out.append(bytes, i, n);
    i += n;
  }
  return out;
}

std::string Number(double v) {
  return Shortest(v);
}

// Markup characters such as & and < need no care here, since pugixml escapes them on saving. It
// also copies the string, so a temporary will do.
void Text(pugi::xml_node parent, const char* name, const std::string& value) {
  parent.append_child(name).text().set(XmlSafe(value).c_str());
}

// A numeric element only for a finite value.
void Value(pugi::xml_node parent, const char* name, double value, const char* unit = nullptr) {
  // The test comes before the element is made, so a missing value leaves no empty element behind.
  if (!std::isfinite(value)) return;
  pugi::xml_node n = parent.append_child(name);
  n.text().set(Number(value).c_str());
  if (unit != nullptr) n.append_attribute("unit") = unit;
}

void Units(pugi::xml_node parent, const char* element, const char* name, const char* description) {
  pugi::xml_node u = parent.append_child(element);
  Text(u, "Name", name);
  if (description != nullptr) Text(u, "Description", description);
}

// StationXML states a gain together with the frequency at which it holds; all gains here use the
// same one, as the response is flat.
void Gain(pugi::xml_node parent, const char* element, double value) {
  pugi::xml_node g = parent.append_child(element);
  Value(g, "Value", value);
  Value(g, "Frequency", kGainFrequency);
}

// The cast makes the division one of doubles: 3 over 2 gives 1.5, not 1. A denominator of 0 gives
// NaN, for which Value writes no element.
double ChannelGain(const HeaderChannel& c) {
  const int q = c.GainDenominator();
  return q == 0 ? NAN : static_cast<double>(c.GainNumerator()) / q;
}

// Kind 1 is described by its dipole length and settings, every other kind by its sensor text.
std::string SensorDescription(const HeaderChannel& c) {
  if (c.kind == 1) {
    return c.Name() + ": electric dipole of " + Shortest(c.length) + " m, res " + Shortest(c.res) +
           ", ac " + std::to_string(c.acHundredths) + "/100, dc " + std::to_string(c.dcHundredths) +
           "/100";
  }
  return c.Name() + ": magnetic sensor " + c.sensorText;
}

void AddResponse(pugi::xml_node channel, const HeaderChannel& c, double rate) {
  const double gain = ChannelGain(c);
  pugi::xml_node response = channel.append_child("Response");
  pugi::xml_node sensitivity = response.append_child("InstrumentSensitivity");
  // The overall sensitivity has to equal the product of the two stage gains below: a gain of 10
  // with 2^19 / 625 = 838.8608 counts per unit gives 8388.608. A change to either stage must be
  // made here too.
  Value(sensitivity, "Value", gain * kCountsPerUnit);
  Value(sensitivity, "Frequency", kGainFrequency);
  Units(sensitivity, "InputUnits", kHostUnit, kHostUnitDescription);
  Units(sensitivity, "OutputUnits", kCountUnit, "digital counts");

  // Stage 1: the channel's gain, flat in frequency.
  pugi::xml_node s1 = response.append_child("Stage");
  s1.append_attribute("number") = 1;
  // Without any pole or zero and with a factor of 1, the transfer function is 1 at every
  // frequency; the gain stands in StageGain alone. Input and output are both in millivolts.
  pugi::xml_node pz = s1.append_child("PolesZeros");
  Units(pz, "InputUnits", kHostUnit, kHostUnitDescription);
  Units(pz, "OutputUnits", kHostUnit, kHostUnitDescription);
  Text(pz, "PzTransferFunctionType", "LAPLACE (RADIANS/SECOND)");
  Value(pz, "NormalizationFactor", 1.0);
  Value(pz, "NormalizationFrequency", kGainFrequency);
  Gain(s1, "StageGain", gain);

  // Stage 2: the digitiser, 2^19 / 625 counts per unit.
  pugi::xml_node s2 = response.append_child("Stage");
  s2.append_attribute("number") = 2;
  pugi::xml_node cf = s2.append_child("Coefficients");
  Units(cf, "InputUnits", kHostUnit, kHostUnitDescription);
  Units(cf, "OutputUnits", kCountUnit, "digital counts");
  Text(cf, "CfTransferFunctionType", "DIGITAL");
  // A factor of 1 means that the stage puts out as many samples as it takes in, so the input rate
  // is the band's own rate, and no delay has to be corrected.
  pugi::xml_node dec = s2.append_child("Decimation");
  Value(dec, "InputSampleRate", rate);
  Text(dec, "Factor", "1");
  Text(dec, "Offset", "0");
  Value(dec, "Delay", 0.0);
  Value(dec, "Correction", 0.0);
  Gain(s2, "StageGain", kCountsPerUnit);
}

} // namespace

// The schema fixes the order of an element's children, so a new element belongs at its place in
// that sequence, not simply at the end.
std::string StationXml(const StationXmlInput& in) {
  pugi::xml_document doc;
  pugi::xml_node decl = doc.append_child(pugi::node_declaration);
  decl.append_attribute("version") = "1.0";
  // This only declares the encoding; the one really written is chosen in the save call at the end,
  // and the two must agree.
  decl.append_attribute("encoding") = "UTF-8";
  pugi::xml_node root = doc.append_child("FDSNStationXML");
  root.append_attribute("xmlns") = "http://www.fdsn.org/xml/station/1";
  root.append_attribute("schemaVersion") = "1.2";
  Text(root, "Source", "k7 export");
  Text(root, "Module", "k7");
  Text(root, "Created", UtcIso(in.created));

  // One start time serves the station and all its channels, whatever the band.
  const std::string start = UtcIso(in.header.start);
  pugi::xml_node network = root.append_child("Network");
  network.append_attribute("code") = in.network.c_str();
  pugi::xml_node station = network.append_child("Station");
  station.append_attribute("code") = in.station.c_str();
  station.append_attribute("startDate") = start.c_str();
  Text(station, "Description",
       "Melvane K7 recording: line " + in.lineName + ", station " +
           std::to_string(in.header.station));
  pugi::xml_node site = station.append_child("Site");
  Text(site, "Name", "line " + in.lineName + ", station " + std::to_string(in.header.station));

  for (const BandInfo& band : kBands) {
    // Bands are numbered from 1, the flags from 0.
    if (!in.bandsWritten[band.band - 1]) continue;
    // codes[i] belongs to header channel i, so both lists must keep the same order.
    const std::vector<std::string> codes = ChannelCodes(in.header.channels, band.band);
    for (std::size_t i = 0; i < in.header.channels.size(); ++i) {
      const HeaderChannel& c = in.header.channels[i];
      pugi::xml_node ch = station.append_child("Channel");
      ch.append_attribute("code") = codes[i].c_str();
      ch.append_attribute("locationCode") = LocationCode(band.band).c_str();
      ch.append_attribute("startDate") = start.c_str();
      Text(ch, "Description",
           "channel " + std::to_string(c.number) + " (" + c.Name() + ") of band " +
               std::to_string(band.band));
      Value(ch, "Azimuth", NormalisedAzimuth(c));
      Value(ch, "Dip", Dip(c));
      Text(ch, "Type", "GEOPHYSICAL");
      Value(ch, "SampleRate", band.rate);
      pugi::xml_node ratio = ch.append_child("SampleRateRatio");
      // The cast drops any fraction, so the ratio matches SampleRate only for a whole number of
      // samples per second.
      Text(ratio, "NumberSamples", std::to_string(static_cast<long long>(band.rate)));
      Text(ratio, "NumberSeconds", "1");
      pugi::xml_node sensor = ch.append_child("Sensor");
      Text(sensor, "Type", c.kind == 1 ? "electric dipole" : "magnetic sensor");
      Text(sensor, "Description", SensorDescription(c));
      // A dipole has no sensor text to give as a serial number.
      if (c.kind != 1) Text(sensor, "SerialNumber", c.sensorText);
      AddResponse(ch, c, band.rate);
    }
  }
  std::ostringstream out;
  doc.save(out, "  ", pugi::format_indent, pugi::encoding_utf8);
  return out.str();
}

} // namespace pyx::k7
