// The records of one band file, one at a time: the compact description of a BandPlan (or its
// list of records) with its boundary records and patches applied, without ever holding the
// whole sequence, so a file of any length costs the same memory.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/k7synth/recording_plan.h"

namespace pyx::k7synth {

class BandRecords {
public:
  explicit BandRecords(const BandPlan& band);

  std::int64_t count() const { return count_; }

  // The record at `position` (0 <= position < count()).
  RecordEntry At(std::int64_t position) const;

  // Words in the data block of `entry`.
  static std::uint64_t BlockWords(const RecordEntry& entry);
  // Bytes of the record `entry`, header included.
  static std::uint64_t RecordBytes(const RecordEntry& entry);

  // Length of the whole file before damage.
  std::uint64_t UndamagedBytes() const;

private:
  RecordEntry Compact(std::int64_t position) const;

  const BandPlan& band_;
  std::int64_t count_ = 0;
  std::vector<BoundaryRecord> boundaries_; // sorted by position
  std::vector<RecordPatch> patches_;       // sorted by position, stable
};

// The file length after `damage`, for an undamaged length of `bytes`.
std::uint64_t DamagedLength(std::uint64_t bytes, const FileDamage& damage);

} // namespace pyx::k7synth
