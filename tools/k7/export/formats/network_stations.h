// The stations of one network as its StationXML document describes them, and how recordings'
// descriptions are merged into it. Every station once, with the description of its latest
// recording (position, site, the station's text), and every channel (location and channel code)
// with the spans of its recordings (first and last sample of each) and, from them, its epochs:
// the spans in time order, consecutive spans of one configuration one epoch, from the first
// sample of its first span to the last of its last; a span of another configuration starts a
// new epoch.
//
// A channel's configuration is the whole of what StationXML says of it but its dates and its
// spans: the Channel element (position, depth, azimuth, dip, sample rate, sensor, response, its
// texts) without startDate, endDate and DataAvailability, as XML text (network_stationxml.h
// writes and reads it). Two spans are of one configuration exactly when those texts are the
// same.
//
// The stations keep the spans, not only the epochs (the document lists them as the channel's
// DataAvailability), so that merging is the union of the spans: a recording merged again
// changes nothing, and descriptions merged in any order, in one run or in several, give the
// same epochs, as if every recording had been exported at once. Spans of one configuration that
// share samples are one span (a recording exported again with another window): the union
// keeps what it held, and a later export of fewer of a recording's samples leaves its span.
#pragma once

#include <compare>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace pyx::k7 {

// Nanoseconds since 1970-01-01 00:00:00 UTC: a sample's time, as inspect and CSV place it.
using EpochTime = std::int64_t;

// The samples of one recording of a channel.
struct ChannelSpan {
  EpochTime start = 0;         // the first sample
  EpochTime end = 0;           // the last sample
  std::int64_t segments = 1;   // its segments (1: continuous from start to end)
  std::size_t configuration{}; // the station's configuration it was recorded in
  auto operator<=>(const ChannelSpan&) const = default;
};

// One epoch of a channel: consecutive spans of one configuration.
struct ChannelEpoch {
  std::string location;         // "01"
  std::string code;             // "BQ1"
  const std::string* element{}; // its configuration (the station's)
  std::vector<ChannelSpan> spans;
  EpochTime Start() const { return spans.front().start; }
  EpochTime End() const;
};

struct NetworkStation {
  std::string code;
  // The Station element without its dates and its channels, as XML text: the description of the
  // station's latest recording (the one whose last sample is the latest).
  std::string head;
  // What ReplacedTexts said of the texts of the head's recording that had to be made valid text
  // (valid_text.h), so that the network's document says so too.
  std::vector<std::string> headReplaced;
  std::vector<std::string> configurations; // the channels' configurations, as XML text
  // The spans of every channel, by location and channel code.
  std::map<std::pair<std::string, std::string>, std::set<ChannelSpan>> channels;

  // The span of channel (location, channel code) in the configuration `element`, one with the
  // spans of that configuration it shares samples with.
  void Add(const std::string& location, const std::string& channel, const std::string& element,
           ChannelSpan span);
  // Every channel's epochs: by location, then code, then time.
  std::vector<ChannelEpoch> Epochs() const;
  EpochTime Start() const; // the first sample of all its channels
  EpochTime End() const;   // the last
};

// Station codes in the order of their numbers: shorter codes first, then by their text.
struct StationCodeOrder {
  bool operator()(const std::string& a, const std::string& b) const {
    return a.size() != b.size() ? a.size() < b.size() : a < b;
  }
};

class NetworkStations {
public:
  std::string network;
  std::int64_t created = 0; // seconds: the latest of the descriptions' creation times
  std::map<std::string, NetworkStation, StationCodeOrder> stations;

  bool empty() const { return stations.empty(); }
  std::size_t EpochCount() const;
  // `other`'s stations merged into these (the network code is these').
  void Merge(const NetworkStations& other);
};

} // namespace pyx::k7
