// Calls into the plug-in's exports that prove the calling convention. On 32-bit Windows every
// call goes through an assembly thunk that first misaligns the stack by a chosen amount (hosts
// built with other compilers guarantee only 4-byte alignment) and afterwards checks that the
// export removed exactly its own arguments, as a stdcall function must. Elsewhere the call is a
// plain typed call.
#pragma once

#include <cstdint>

namespace pyx::host {

// Result of one export call and the stack-pointer error it left (0 when correct).
struct CallOutcome {
  std::int32_t result;
  std::int32_t stackError;
};

// Calls the stdcall function at `fn` with `count` 32-bit arguments (in order), the stack
// pointer at the call being `skew` (0, 4, 8 or 12) bytes off a 16-byte boundary.
CallOutcome CallStdcall32(const void* fn, const std::uint32_t* args, std::uint32_t count,
                          std::uint32_t skew);

} // namespace pyx::host
