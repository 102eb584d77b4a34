// The host procedure table as a host hands it to PYX_Init, built from the procedures the plug-in
// calls: each at its slot of the 19, by name, so that no program places an address by hand. The
// tools that run the converter in-process, the reference host, the soak host, the tests and the
// fuzz targets all build their tables here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "contract/pyx_host.h"

namespace pyx {

// The six procedures the plug-in calls, in slot order.
struct HostProcedures {
  BeginFileProc beginFile = nullptr;
  PutSamplesProc putSamples = nullptr;
  EndFileProc endFile = nullptr;
  FinishImportProc finishImport = nullptr;
  RegisterSeriesProc registerSeries = nullptr;
  MarkSegmentProc markSegment = nullptr;
};

// The 19 addresses, slot k at index k - 1.
using HostTable = std::array<void*, kHostSlotCount>;

// Puts each of the six procedures at its slot of `table` (a null one makes its slot null); every
// other slot keeps what it holds.
inline void PlaceProcedures(std::span<void*, kHostSlotCount> table,
                            const HostProcedures& procedures) {
  const auto put = [&table](int slot, auto procedure) {
    table[static_cast<std::size_t>(slot - 1)] = reinterpret_cast<void*>(procedure);
  };
  put(kSlotBeginFile, procedures.beginFile);
  put(kSlotPutSamples, procedures.putSamples);
  put(kSlotEndFile, procedures.endFile);
  put(kSlotFinishImport, procedures.finishImport);
  put(kSlotRegisterSeries, procedures.registerSeries);
  put(kSlotMarkSegment, procedures.markSegment);
}

// The table of the six procedures, every other slot null, as a host may leave them.
inline HostTable MakeHostTable(const HostProcedures& procedures) {
  HostTable table{};
  PlaceProcedures(table, procedures);
  return table;
}

// Binds `host` to MakeHostTable(procedures) offering its first `count` addresses, as
// PYX_Init(1, table, count) would; answers as PYX_HOST::Bind does (0 bound, 1 refused).
inline std::int32_t BindHost(PYX_HOST& host, const HostProcedures& procedures,
                             std::int32_t count = kHostSlotCount) {
  const HostTable table = MakeHostTable(procedures);
  return host.Bind(kHostTableVersion, table.data(), count);
}

} // namespace pyx
