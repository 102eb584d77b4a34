// The five entry points the host calls. On 32-bit Windows they are stdcall and exported twice,
// under the plain and the decorated name (see plugin.def); the native build exports the plain
// names with the platform's single calling convention.
#pragma once

#include <cstdint>

#include "platform/calling_convention.h"

extern "C" {
PYX_EXPORT std::int32_t PYX_STDCALL PYX_GetInfo(void* info);
PYX_EXPORT std::int32_t PYX_STDCALL PYX_Import(const void* request);
PYX_EXPORT std::int32_t PYX_STDCALL PYX_Init(std::int32_t version, void* const* table,
                                             std::int32_t count);
PYX_EXPORT std::int32_t PYX_STDCALL PYX_Probe(void* a, void* b, std::int32_t c, void* d, void* e);
PYX_EXPORT void PYX_STDCALL PYX_Shutdown();
}
