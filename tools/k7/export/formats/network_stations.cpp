#include "tools/k7/export/formats/network_stations.h"

#include <algorithm>
#include <tuple>

namespace pyx::k7 {
namespace {

bool SameChannel(const ChannelEpoch& a, const ChannelEpoch& b) {
  return a.location == b.location && a.code == b.code;
}

bool EpochBefore(const ChannelEpoch& a, const ChannelEpoch& b) {
  return std::tie(a.location, a.code, a.start, a.end, a.element) <
         std::tie(b.location, b.code, b.start, b.end, b.element);
}

// The epochs of both in the order of the model, merged channel by channel.
std::vector<ChannelEpoch> MergedEpochs(std::vector<ChannelEpoch> all) {
  std::sort(all.begin(), all.end(), EpochBefore);
  std::vector<ChannelEpoch> merged;
  std::size_t channelBegin = 0; // the channel's first epoch in `merged`
  for (ChannelEpoch& e : all) {
    if (merged.empty() || !SameChannel(merged.back(), e)) channelBegin = merged.size();
    const auto within =
        std::find_if(merged.begin() + static_cast<std::ptrdiff_t>(channelBegin), merged.end(),
                     [&e](const ChannelEpoch& m) {
                       return m.element == e.element && m.start <= e.start && e.end <= m.end;
                     });
    if (within != merged.end()) continue;
    if (merged.size() > channelBegin && merged.back().element == e.element) {
      merged.back().end = std::max(merged.back().end, e.end);
      continue;
    }
    merged.push_back(std::move(e));
  }
  return merged;
}

} // namespace

EpochTime NetworkStation::Start() const {
  EpochTime start = epochs.empty() ? 0 : epochs.front().start;
  for (const ChannelEpoch& e : epochs)
    start = std::min(start, e.start);
  return start;
}

EpochTime NetworkStation::End() const {
  EpochTime end = epochs.empty() ? 0 : epochs.front().end;
  for (const ChannelEpoch& e : epochs)
    end = std::max(end, e.end);
  return end;
}

std::size_t NetworkStations::EpochCount() const {
  std::size_t count = 0;
  for (const auto& [code, station] : stations)
    count += station.epochs.size();
  return count;
}

void NetworkStations::Merge(const NetworkStations& other) {
  created = std::max(created, other.created);
  for (const auto& [code, theirs] : other.stations) {
    const auto [it, fresh] = stations.emplace(code, theirs);
    NetworkStation& ours = it->second;
    if (fresh) {
      ours.epochs = MergedEpochs(ours.epochs);
      continue;
    }
    // The head of the recording whose last sample is the latest; of two that end alike, the one
    // whose text sorts last, so that the order of merging does not choose.
    const EpochTime theirEnd = theirs.End();
    const EpochTime ourEnd = ours.End();
    if (theirEnd > ourEnd || (theirEnd == ourEnd && theirs.head > ours.head)) {
      ours.head = theirs.head;
    }
    std::vector<ChannelEpoch> all = ours.epochs;
    all.insert(all.end(), theirs.epochs.begin(), theirs.epochs.end());
    ours.epochs = MergedEpochs(std::move(all));
  }
}

} // namespace pyx::k7
