// Resolving a band's compact description into records, position by position.
#include "tools/k7synth/band_records.h"

#include <algorithm>

#include "tools/k7synth/record_header.h"

namespace pyx::k7synth {

// Holds the plan by reference, so it must outlive this object, but sorts its own copies of
// boundaries and patches for the binary searches in Compact and At.
BandRecords::BandRecords(const BandPlan& band)
    : band_(band), boundaries_(band.boundaries), patches_(band.patches) {
  // An explicit record list decides the count by itself; recordCount matters only without one, and
  // a negative count means none.
  count_ = band.records.empty() ? std::max<std::int64_t>(band.recordCount, 0)
                                : static_cast<std::int64_t>(band.records.size());
  std::sort(boundaries_.begin(), boundaries_.end(),
            [](const auto& a, const auto& b) { return a.position < b.position; });
  // Stable because At applies the patches of one position in order and the last one wins, so the
  // plan's order must survive.
  std::stable_sort(patches_.begin(), patches_.end(),
                   [](const auto& a, const auto& b) { return a.position < b.position; });
}

RecordEntry BandRecords::Compact(std::int64_t position) const {
  const auto it =
      std::lower_bound(boundaries_.begin(), boundaries_.end(), position,
                       [](const BoundaryRecord& b, std::int64_t p) { return b.position < p; });
  // lower_bound skips every boundary below `position`, so with boundaries at 3 and 7, position 8
  // has two before it and under kRegularOrdinal gets index 6.
  const auto boundariesBefore = static_cast<std::int32_t>(it - boundaries_.begin());
  RecordEntry e;
  e.channelCount = band_.channelCount;
  e.blockChannels = std::max(band_.channelCount, 0);
  const bool boundary = it != boundaries_.end() && it->position == position;
  if (boundary) {
    e.scanCount = it->scanCount;
    e.nominalScanCount = band_.nominalScanCount.value_or(band_.scanCount);
    e.segmentFlag = it->segmentFlag;
    e.gapScans = it->gapScans;
    e.recordIndex = band_.indexRule == RecordIndexRule::kBoundaryPosition
                        ? static_cast<std::int32_t>(position)
                        : -1;
    return e;
  }
  e.scanCount = band_.scanCount;
  e.nominalScanCount = band_.nominalScanCount.value_or(band_.scanCount);
  e.recordIndex = band_.indexRule == RecordIndexRule::kRegularOrdinal
                      ? static_cast<std::int32_t>(position) - boundariesBefore
                      : static_cast<std::int32_t>(position);
  return e;
}

RecordEntry BandRecords::At(std::int64_t position) const {
  RecordEntry e =
      band_.records.empty() ? Compact(position) : band_.records[static_cast<std::size_t>(position)];
  // Fixed before the patches, so a patched channelCount changes the entry's count but not the size
  // BlockWords computes, whereas a patched scanCount changes that too.
  if (!e.blockChannels) e.blockChannels = std::max(e.channelCount, 0);
  const auto first =
      std::lower_bound(patches_.begin(), patches_.end(), position,
                       [](const RecordPatch& p, std::int64_t pos) { return p.position < pos; });
  for (auto it = first; it != patches_.end() && it->position == position; ++it) {
    if (it->channelCount) e.channelCount = *it->channelCount;
    if (it->scanCount) e.scanCount = *it->scanCount;
    if (it->nominalScanCount) e.nominalScanCount = *it->nominalScanCount;
    if (it->recordIndex) e.recordIndex = *it->recordIndex;
    if (it->segmentFlag) e.segmentFlag = *it->segmentFlag;
  }
  return e;
}

std::uint64_t BandRecords::BlockWords(const RecordEntry& entry) {
  // Negative counts become zero before the unsigned cast, which leaves a record of only its
  // header.
  const auto channels = static_cast<std::uint64_t>(std::max(entry.blockChannels.value_or(0), 0));
  const auto scans = static_cast<std::uint64_t>(std::max(entry.scanCount, 0));
  return channels * scans;
}

std::uint64_t BandRecords::RecordBytes(const RecordEntry& entry) {
  return kRecordHeaderBytes + BlockWords(entry) * kSampleWordBytes;
}

// Sums record by record, since patches and boundaries can give each one its own size.
std::uint64_t BandRecords::UndamagedBytes() const {
  std::uint64_t total = 0;
  for (std::int64_t p = 0; p < count_; ++p)
    total += RecordBytes(At(p));
  return total;
}

std::uint64_t DamagedLength(std::uint64_t bytes, const FileDamage& damage) {
  // Truncation comes first, then the cut from what remains: 100 bytes truncated to 80 and cut by
  // 30 leave 50. A larger cut gives 0 instead of wrapping.
  if (damage.truncateTo) bytes = std::min(bytes, *damage.truncateTo);
  return bytes - std::min(bytes, damage.cutBytes);
}

} // namespace pyx::k7synth
