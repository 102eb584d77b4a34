#include "tools/k7/export/formats/stationxml_writer.h"

#include <pugixml.hpp>

#include <cmath>
#include <sstream>

#include "tools/k7/export/formats/channel_codes.h"
#include "tools/k7/export/formats/channel_response.h"
#include "tools/k7/export/formats/stationxml_document.h"
#include "tools/k7/run/band_table.h"
#include "tools/k7/run/utc_time.h"
#include "tools/k7/run/valid_text.h"

namespace pyx::k7 {
namespace {

// The units of the stages. Every channel ends in the digitiser's millivolts, the values the host
// receives (full scale 10000), which the digitiser turns into counts.
struct Unit {
  const char* name;
  const char* description;
};
constexpr Unit kDigitiserUnit{"mV",
                              "millivolts at the digitiser's input, as the host receives them"};
constexpr Unit kSensorUnit{"mV", "millivolts at the sensor's output"};
constexpr Unit kFieldUnit{"mV/km", "electric field, millivolts per kilometre"};
constexpr Unit kMagneticUnit{"nT", "magnetic field, nanotesla"};
constexpr Unit kCountUnit{"count", "digital counts"};

std::string Number(double v) {
  return Shortest(v);
}

// Every text element through ValidText: the texts that come from the user's files were made valid
// before (and said so), and no other text can make the document one that is not well-formed.
void Text(pugi::xml_node parent, const char* name, const std::string& value) {
  parent.append_child(name).text().set(ValidText(value).c_str());
}

// A numeric element only for a finite value.
void Value(pugi::xml_node parent, const char* name, double value, const char* unit = nullptr) {
  if (!std::isfinite(value)) return;
  pugi::xml_node n = parent.append_child(name);
  n.text().set(Number(value).c_str());
  if (unit != nullptr) n.append_attribute("unit") = unit;
}

void Units(pugi::xml_node parent, const char* element, const Unit& unit) {
  pugi::xml_node u = parent.append_child(element);
  Text(u, "Name", unit.name);
  Text(u, "Description", unit.description);
}

void Gain(pugi::xml_node parent, const char* element, double value, double frequency) {
  pugi::xml_node g = parent.append_child(element);
  Value(g, "Value", value);
  Value(g, "Frequency", frequency);
}

std::string SensorDescription(const HeaderChannel& c) {
  if (c.kind == 1) {
    return c.Name() + ": electric dipole of " + Shortest(c.length) + " m, res " + Shortest(c.res) +
           ", ac " + std::to_string(c.acHundredths) + "/100, dc " + std::to_string(c.dcHundredths) +
           "/100";
  }
  return c.Name() + ": magnetic sensor " + c.sensorText;
}

// The response of one channel as a chain of stages from the physical input to counts, each with
// its gain at one frequency; the sensitivity is their product there.
class ResponseChain {
public:
  ResponseChain(pugi::xml_node response, double frequency)
      : response_(response), frequency_(frequency) {}

  // A stage flat in frequency (a gain only), from `in` to `out`.
  void Flat(const Unit& in, const Unit& out, double gain) {
    pugi::xml_node pz = Begin(in).append_child("PolesZeros");
    Units(pz, "InputUnits", in);
    Units(pz, "OutputUnits", out);
    Text(pz, "PzTransferFunctionType", "LAPLACE (RADIANS/SECOND)");
    Value(pz, "NormalizationFactor", 1.0);
    Value(pz, "NormalizationFrequency", frequency_);
    End(gain);
  }

  // A stage given as amplitude and phase at each frequency of the calibration; its gain is the
  // amplitude at the chain's frequency, one of the calibration's.
  void Listed(const Unit& in, const Unit& out, const CoilCalibration& calibration) {
    const double gain = calibration.Reference().amplitude;
    pugi::xml_node list = Begin(in).append_child("ResponseList");
    Units(list, "InputUnits", in);
    Units(list, "OutputUnits", out);
    for (const CalibrationPoint& p : calibration.points) {
      pugi::xml_node e = list.append_child("ResponseListElement");
      Value(e, "Frequency", p.frequency);
      Value(e, "Amplitude", p.amplitude);
      Value(e, "Phase", p.phase);
    }
    End(gain);
  }

  // The digitiser, 2^19 / 625 counts per millivolt, sampling at `rate`.
  void Digitiser(double rate) {
    pugi::xml_node cf = Begin(kDigitiserUnit).append_child("Coefficients");
    Units(cf, "InputUnits", kDigitiserUnit);
    Units(cf, "OutputUnits", kCountUnit);
    Text(cf, "CfTransferFunctionType", "DIGITAL");
    pugi::xml_node dec = stage_.append_child("Decimation");
    Value(dec, "InputSampleRate", rate);
    Text(dec, "Factor", "1");
    Text(dec, "Offset", "0");
    Value(dec, "Delay", 0.0);
    Value(dec, "Correction", 0.0);
    End(kCountsPerUnit);
  }

  // The InstrumentSensitivity, first in the response: the product of the stages' gains, in
  // counts per unit of the first stage's input.
  void Sensitivity() {
    pugi::xml_node s =
        response_.insert_child_before("InstrumentSensitivity", response_.first_child());
    Value(s, "Value", product_);
    Value(s, "Frequency", frequency_);
    Units(s, "InputUnits", *input_);
    Units(s, "OutputUnits", kCountUnit);
  }

private:
  pugi::xml_node Begin(const Unit& in) {
    if (input_ == nullptr) input_ = &in;
    stage_ = response_.append_child("Stage");
    stage_.append_attribute("number") = ++stages_;
    return stage_;
  }
  void End(double gain) {
    Gain(stage_, "StageGain", gain, frequency_);
    product_ *= gain;
  }

  pugi::xml_node response_;
  pugi::xml_node stage_;
  double frequency_;
  double product_ = 1.0;
  int stages_ = 0;
  const Unit* input_ = nullptr;
};

// The channel's response (channel_response.h), a stage for each of its stages. A channel whose
// gain is unknown gets no response.
void AddResponse(pugi::xml_node channel, const HeaderChannel& c, double rate,
                 const CoilCalibrations* coils) {
  const ChannelResponse response = ResponseOf(c, coils);
  if (response.stages.empty()) return;
  ResponseChain chain(channel.append_child("Response"), response.frequency);
  for (const ResponseStage& stage : response.stages) {
    switch (stage.kind) {
    case ResponseStageKind::kDipole:
      chain.Flat(kFieldUnit, kSensorUnit, stage.gain);
      break;
    case ResponseStageKind::kSensor:
      chain.Listed(kMagneticUnit, kSensorUnit, *response.coil);
      break;
    case ResponseStageKind::kChannelGain:
      chain.Flat(kSensorUnit, kDigitiserUnit, stage.gain);
      break;
    case ResponseStageKind::kDigitiser:
      chain.Digitiser(rate);
      break;
    }
  }
  chain.Sensitivity();
}

void Position(pugi::xml_node node, const StationPosition& p) {
  Value(node, "Latitude", p.latitude);
  Value(node, "Longitude", p.longitude);
  Value(node, "Elevation", p.elevation);
}

} // namespace

std::string StationXml(const StationXmlInput& in) {
  pugi::xml_document doc;
  pugi::xml_node root = StationXmlRoot(doc, in.created);

  const std::string start = UtcIso(in.header.start.seconds);
  pugi::xml_node network = root.append_child("Network");
  network.append_attribute("code") = in.network.c_str();
  pugi::xml_node station = network.append_child("Station");
  station.append_attribute("code") = in.station.c_str();
  station.append_attribute("startDate") = start.c_str();
  Text(station, "Description",
       "Melvane K7 recording: line " + in.lineName + ", station " +
           std::to_string(in.header.station));
  Position(station, in.position);
  pugi::xml_node site = station.append_child("Site");
  Text(site, "Name",
       in.position.site ? *in.position.site
                        : "line " + in.lineName + ", station " + std::to_string(in.header.station));

  for (const BandInfo& band : kBands) {
    if (!in.bandsWritten[band.band - 1]) continue;
    const std::vector<std::string> codes =
        ChannelCodes(in.header.channels, band.band, in.declination);
    for (std::size_t i = 0; i < in.header.channels.size(); ++i) {
      const HeaderChannel& c = in.header.channels[i];
      pugi::xml_node ch = station.append_child("Channel");
      ch.append_attribute("code") = codes[i].c_str();
      ch.append_attribute("locationCode") = LocationCode(band.band).c_str();
      ch.append_attribute("startDate") = start.c_str();
      Text(ch, "Description",
           "channel " + std::to_string(c.number) + " (" + c.Name() + ") of band " +
               std::to_string(band.band));
      Position(ch, in.position);
      Value(ch, "Depth", in.position.depth);
      Value(ch, "Azimuth", NormalisedAzimuth(c, in.declination));
      Value(ch, "Dip", Dip(c));
      Text(ch, "Type", "GEOPHYSICAL");
      Value(ch, "SampleRate", band.rate);
      pugi::xml_node ratio = ch.append_child("SampleRateRatio");
      Text(ratio, "NumberSamples", std::to_string(static_cast<long long>(band.rate)));
      Text(ratio, "NumberSeconds", "1");
      pugi::xml_node sensor = ch.append_child("Sensor");
      Text(sensor, "Type", c.kind == 1 ? "electric dipole" : "magnetic sensor");
      Text(sensor, "Description", SensorDescription(c));
      if (c.kind != 1) Text(sensor, "SerialNumber", c.sensorText);
      AddResponse(ch, c, band.rate, in.coils);
    }
  }
  std::ostringstream out;
  doc.save(out, "  ", pugi::format_indent, pugi::encoding_utf8);
  return out.str();
}

} // namespace pyx::k7
