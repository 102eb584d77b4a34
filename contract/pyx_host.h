// PYX_HOST: the table of procedures through which the host serves the plug-in, with its binding.
// The host hands its table over once through PYX_Init; the plug-in copies the addresses and from
// then on reaches the host only through the six slots named below. Every host procedure uses the
// C calling convention and takes and returns 32-bit values.
#pragma once

#include <cstdint>

#include "contract/host_bridge.h"
#include "platform/calling_convention.h"

namespace pyx {

inline constexpr int kHostSlotCount = 19; // slots held
inline constexpr int kHostMinSlots = 12;  // the least a binding accepts
inline constexpr std::int32_t kHostTableVersion = 1;

// Slot numbers (1-based, in the host's order) of the procedures the plug-in calls.
enum HostSlot : int {
  kSlotBeginFile = 1,
  kSlotPutSamples = 3,
  kSlotEndFile = 7,
  kSlotFinishImport = 9,
  kSlotRegisterSeries = 11,
  kSlotMarkSegment = 12,
};

// BeginFile, EndFile and FinishImport take no argument.
using NoArgumentProc = std::int32_t(PYX_CDECL*)();
using BeginFileProc = NoArgumentProc;
using PutSamplesProc = std::int32_t(PYX_CDECL*)(const float* samples, std::int32_t channels,
                                                std::int32_t scans);
using EndFileProc = NoArgumentProc;
using FinishImportProc = NoArgumentProc;
using RegisterSeriesProc = std::int32_t(PYX_CDECL*)(const std::uint8_t* header, char* reply,
                                                    std::int32_t bandCount, const double* rates,
                                                    const char* labels);
using MarkSegmentProc = std::int32_t(PYX_CDECL*)(std::int32_t band, std::int32_t seconds,
                                                 std::int32_t zero, std::int32_t flag);

struct PYX_HOST {
  Truth bound = kFalse;
  void* slots[kHostSlotCount] = {};

  // Binds this table to the host's array of `count` procedure addresses. Answers 0 when bound,
  // 1 when refused (a version other than 1, or fewer than 12 addresses after clipping to 19).
  std::int32_t Bind(std::int32_t version, void* const* table, std::int32_t count);

  void* Slot(int slot) const { return slots[slot - 1]; }

  template <typename Fn> Fn Procedure(int slot) const { return ToCallable<Fn>(Slot(slot)); }
};

} // namespace pyx
