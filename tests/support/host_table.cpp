/*
 * Turns the chosen procedures into a table of untyped addresses and offers it to a PYX_HOST; the
 * table BindHost builds lives only until Bind returns.
 */
#include "tests/support/host_table.h"

namespace pyx {

std::array<void*, kHostSlotCount> HostTable(const HostProcedures& procedures) {
  std::array<void*, kHostSlotCount> table{};
  const auto put = [&table](int slot, auto procedure) {
    // Slots count from 1, so slot 1 lands at index 0.
    table[static_cast<std::size_t>(slot - 1)] = reinterpret_cast<void*>(procedure);
  };
  put(kSlotBeginFile, procedures.beginFile);
  put(kSlotPutSamples, procedures.putSamples);
  put(kSlotEndFile, procedures.endFile);
  put(kSlotFinishImport, procedures.finishImport);
  put(kSlotRegisterSeries, procedures.registerSeries);
  put(kSlotMarkSegment, procedures.markSegment);
  return table;
}

std::int32_t BindHost(PYX_HOST& host, const HostProcedures& procedures, std::int32_t count) {
  const std::array<void*, kHostSlotCount> table = HostTable(procedures);
  return host.Bind(kHostTableVersion, table.data(), count);
}

} // namespace pyx
