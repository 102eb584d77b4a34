// The stations of one network as its StationXML document describes them, and how recordings'
// descriptions are merged into it. Every station once, with the description of its latest
// recording (position, site, the station's text), and every channel (location and channel code)
// with one epoch per configuration: from the first sample of a recording to the last sample of
// the latest recording in time order whose channel was configured alike.
//
// A channel's configuration is the whole of what StationXML says of it but its dates: the
// Channel element (position, depth, azimuth, dip, sample rate, sensor, response, its texts)
// without startDate and endDate, as XML text (network_stationxml.h writes and reads it). Two
// channels are configured alike exactly when those texts are the same.
//
// Merging, per channel: the epochs of both sides in time order (by start, then end, then
// configuration); an epoch that lies within one of the same configuration already merged adds
// nothing, one of the configuration of the channel's latest epoch extends that epoch to its end,
// any other opens a new epoch. So merging a description again changes nothing, and the result
// is one order of the epochs whatever order the descriptions came in, where recordings of a
// channel do not overlap in time with another configuration.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace pyx::k7 {

// Nanoseconds since 1970-01-01 00:00:00 UTC: a sample's time, as inspect and CSV place it.
using EpochTime = std::int64_t;

struct ChannelEpoch {
  std::string location; // "01"
  std::string code;     // "BQ1"
  std::string element;  // the Channel element without startDate and endDate, as XML text
  EpochTime start = 0;  // the first sample
  EpochTime end = 0;    // the last sample
};

struct NetworkStation {
  std::string code;
  // The Station element without its dates and its channels, as XML text: the description of the
  // station's latest recording (the one whose last sample is the latest).
  std::string head;
  std::vector<ChannelEpoch> epochs; // by location, code, start, end, configuration

  EpochTime Start() const; // the first epoch's start
  EpochTime End() const;   // the latest epoch's end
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
