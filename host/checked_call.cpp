/*
 * Forwards a stdcall call to an assembly routine and gathers its return value and stack-pointer
 * error into one CallOutcome. Outside 32-bit x86 Windows the file compiles to an empty namespace.
 */
#include "host/checked_call.h"

#if defined(_WIN32) && defined(__i386__)
extern "C" std::int32_t pyx_call_stdcall_checked(const void* fn, const std::uint32_t* args,
                                                 std::uint32_t count, std::uint32_t skew,
                                                 std::int32_t* stackError);
#endif

namespace pyx::host {

#if defined(_WIN32) && defined(__i386__)
CallOutcome CallStdcall32(const void* fn, const std::uint32_t* args, std::uint32_t count,
                          std::uint32_t skew) {
  CallOutcome out{0, 0};
  out.result = pyx_call_stdcall_checked(fn, args, count, skew, &out.stackError);
  return out;
}
#endif

} // namespace pyx::host
