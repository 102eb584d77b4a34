// Calling conventions of the host contract. On 32-bit Windows the exports are stdcall (the callee
// removes its arguments) and every host procedure and callback is cdecl (the caller removes them).
// Elsewhere there is a single convention and both macros are empty.
#pragma once

#if defined(_WIN32) && defined(__i386__)
#define PYX_STDCALL __attribute__((stdcall))
#define PYX_CDECL __attribute__((cdecl))
#else
#define PYX_STDCALL
#define PYX_CDECL
#endif

#if defined(_WIN32)
#define PYX_EXPORT
#else
#define PYX_EXPORT __attribute__((visibility("default")))
#endif
