// Calling conventions and symbol export of the host contract, per system. On 32-bit Windows the
// exports are stdcall (the callee removes its arguments) and every host procedure and callback is
// cdecl (the caller removes them); elsewhere there is a single convention and both macros are
// empty. A Windows DLL exports what its module-definition file names; a POSIX shared library
// exports what is marked visible.
#pragma once

#if defined(_WIN32)
// ---- Windows
#if defined(__i386__)
#define PYX_STDCALL __attribute__((stdcall))
#define PYX_CDECL __attribute__((cdecl))
#else
#define PYX_STDCALL
#define PYX_CDECL
#endif
#define PYX_EXPORT

#else
// ---- POSIX
#define PYX_STDCALL
#define PYX_CDECL
#define PYX_EXPORT __attribute__((visibility("default")))
#endif
