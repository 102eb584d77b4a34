#include "tools/k7/export/formats/network_stations.h"

#include <algorithm>
#include <tuple>

namespace pyx::k7 {

EpochTime ChannelEpoch::End() const {
  EpochTime end = spans.front().end;
  for (const ChannelSpan& s : spans)
    end = std::max(end, s.end);
  return end;
}

void NetworkStation::Add(const std::string& location, const std::string& channel,
                         const std::string& element, ChannelSpan span) {
  const auto known = std::find(configurations.begin(), configurations.end(), element);
  span.configuration = static_cast<std::size_t>(known - configurations.begin());
  if (known == configurations.end()) configurations.push_back(element);
  // Spans of one configuration that share samples become one, of the most segments among them:
  // a recording exported again (another window, the same samples) adds nothing new.
  std::set<ChannelSpan>& spans = channels[{location, channel}];
  for (auto it = spans.begin(); it != spans.end();) {
    if (it->configuration != span.configuration || it->end < span.start || span.end < it->start) {
      ++it;
      continue;
    }
    span.start = std::min(span.start, it->start);
    span.end = std::max(span.end, it->end);
    span.segments = std::max(span.segments, it->segments);
    it = spans.erase(it);
  }
  spans.insert(span);
}

std::vector<ChannelEpoch> NetworkStation::Epochs() const {
  std::vector<ChannelEpoch> epochs;
  for (const auto& [channel, set] : channels) {
    std::vector<ChannelSpan> spans(set.begin(), set.end());
    // In time order; of two spans alike in time, by their configurations' texts, so that the
    // order the configurations were met in does not choose.
    const auto key = [this](const ChannelSpan& s) {
      return std::tie(s.start, s.end, configurations[s.configuration], s.segments);
    };
    std::sort(spans.begin(), spans.end(),
              [&key](const ChannelSpan& a, const ChannelSpan& b) { return key(a) < key(b); });
    const std::size_t first = epochs.size();
    for (const ChannelSpan& s : spans) {
      const std::string& element = configurations[s.configuration];
      if (epochs.size() > first && *epochs.back().element == element) {
        epochs.back().spans.push_back(s);
        continue;
      }
      epochs.push_back({channel.first, channel.second, &element, {s}});
    }
  }
  return epochs;
}

EpochTime NetworkStation::Start() const {
  bool any = false;
  EpochTime start = 0;
  for (const auto& [channel, spans] : channels) {
    for (const ChannelSpan& s : spans) {
      start = any ? std::min(start, s.start) : s.start;
      any = true;
    }
  }
  return start;
}

EpochTime NetworkStation::End() const {
  bool any = false;
  EpochTime end = 0;
  for (const auto& [channel, spans] : channels) {
    for (const ChannelSpan& s : spans) {
      end = any ? std::max(end, s.end) : s.end;
      any = true;
    }
  }
  return end;
}

std::size_t NetworkStations::EpochCount() const {
  std::size_t count = 0;
  for (const auto& [code, station] : stations)
    count += station.Epochs().size();
  return count;
}

void NetworkStations::Merge(const NetworkStations& other) {
  created = std::max(created, other.created);
  for (const auto& [code, theirs] : other.stations) {
    const auto [it, fresh] = stations.emplace(code, theirs);
    if (fresh) continue;
    NetworkStation& ours = it->second;
    // The head of the recording whose last sample is the latest; of two that end alike, the one
    // whose text sorts last, so that the order of merging does not choose.
    const EpochTime theirEnd = theirs.End();
    const EpochTime ourEnd = ours.End();
    if (theirEnd > ourEnd || (theirEnd == ourEnd && theirs.head > ours.head)) {
      ours.head = theirs.head;
      ours.headReplaced = theirs.headReplaced;
    }
    for (const auto& [channel, spans] : theirs.channels) {
      for (const ChannelSpan& s : spans)
        ours.Add(channel.first, channel.second, theirs.configurations[s.configuration], s);
    }
  }
}

} // namespace pyx::k7
