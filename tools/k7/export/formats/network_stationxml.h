// The network's StationXML 1.2 document (NET.xml): every station of the network once, every
// channel with an epoch per configuration (network_stations.h), each with startDate and endDate,
// through pugixml; its reader beside it, which takes back what the writer wrote, and the
// description of one recording's stations taken from that recording's own StationXML
// (stationxml_writer.h), so that both documents say the same of a channel.
//
//   FDSNStationXML  Source "k7 export", Module "k7", Created (the latest recording database's
//                   modification time, so that the same recordings give the same bytes)
//   Network code    startDate, endDate: the first and last sample of all its stations
//   Station code    startDate, endDate: its first and last sample; Description, position, Site
//                   of its latest recording
//   Channel code    locationCode, startDate (the epoch's first sample), endDate (its last
//                   sample), DataAvailability (its extent, and a Span of each recording: first
//                   and last sample, numberSegments), and everything else the recording's
//                   StationXML says of it
//
// Dates are UTC to the nanosecond, as inspect and CSV give sample times
// ("2019-05-12T10:30:02.933333333Z"; no decimals on a whole second). Every text read back goes
// through ValidText (valid_text.h), as every text k7 writes into StationXML does.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/k7/export/formats/network_stations.h"
#include "tools/k7/run/valid_text.h"

namespace pyx::k7 {

// The document's text.
std::string NetworkStationXml(const NetworkStations& stations);

// The stations of a network document of network `network` (as NetworkStationXml writes it) into
// `stations`; the reason it cannot be taken ("not XML: ... at line 3", "it holds network XX, not
// K7", ...), or empty. Texts that are not valid text are made so, `replaced` told of each
// (under `what`).
std::string ReadNetworkStationXml(const std::string& text, const std::string& network,
                                  NetworkStations& stations, ReplacedTexts& replaced,
                                  const std::string& what);

// The first and last sample of a band's exported samples, and the segments they lie in.
struct SampleSpan {
  EpochTime first = 0;
  EpochTime last = 0;
  std::int64_t segments = 0;
};

// The stations of one recording's StationXML document `document` (its one station, its Created
// time), each channel an epoch from its band's first to its last exported sample (`spans`, by
// band number - 1; a band without one is left out); `replaced`, what ReplacedTexts said of the
// texts of the recording's files that the document holds made valid.
NetworkStations RecordingNetworkStations(const std::string& network, const std::string& document,
                                         const std::array<std::optional<SampleSpan>, 5>& spans,
                                         const std::vector<std::string>& replaced = {});

// "2019-05-12T10:30:02.933333333Z", and back (false where `text` is no such time).
std::string EpochTimeIso(EpochTime time);
bool ParseEpochTime(const std::string& text, EpochTime& time);

} // namespace pyx::k7
