// Binding of the host procedure table.
#include "contract/pyx_host.h"

#include <algorithm>

namespace pyx {

// Copies the host's addresses, so the caller's array need not outlive the call.
std::int32_t PYX_HOST::Bind(std::int32_t version, void* const* table, std::int32_t count) {
  // Cleared first, so a refused call also undoes an earlier binding.
  bound = kFalse;
  if (version != kHostTableVersion) return 1;
  const std::int32_t n = std::min<std::int32_t>(count, kHostSlotCount);
  if (n < kHostMinSlots) return 1;
  const ArrayView<void*> entries(table, n);
  // A count of 15 leaves slots 16 to 19 as they were.
  for (int k = 1; k <= n; ++k)
    slots[k - 1] = entries[k];
  bound = kTrue;
  return 0;
}

} // namespace pyx
