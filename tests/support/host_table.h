// A host procedure table for running the plug-in's stages in-process: the procedures a test, a
// fuzz target or a tool chooses, each at its slot of a 19-slot table, bound to a PYX_HOST the way
// PYX_Init binds the host's table. Slots without a procedure stay null, as a host may leave them.
#pragma once

#include <array>
#include <cstdint>

#include "contract/pyx_host.h"

namespace pyx {

// The six procedures the plug-in calls, in slot order; a null one leaves its slot null.
struct HostProcedures {
  BeginFileProc beginFile = nullptr;
  PutSamplesProc putSamples = nullptr;
  EndFileProc endFile = nullptr;
  FinishImportProc finishImport = nullptr;
  RegisterSeriesProc registerSeries = nullptr;
  MarkSegmentProc markSegment = nullptr;
};

// The 19 addresses: each procedure at its slot, every other slot null.
std::array<void*, kHostSlotCount> HostTable(const HostProcedures& procedures);

// Binds `host` to HostTable(procedures) offering its first `count` addresses, as PYX_Init(1, table,
// count) would; answers as PYX_HOST::Bind does (0 bound, 1 refused).
std::int32_t BindHost(PYX_HOST& host, const HostProcedures& procedures,
                      std::int32_t count = kHostSlotCount);

} // namespace pyx
