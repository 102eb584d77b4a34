// ImportRequest: the host's record for one batch, passed by address to PYX_Import. The host owns
// it; the plug-in only reads the fields below and never writes the record.
//
// clang-format off
//   offset  width  type     field           meaning (32-bit Windows layout)
//   0       4      -        -               unused: not read
//   4       4      pointer  folder          NUL-terminated folder text in the ANSI code page, or null
//   8       4      int32    fileCount       signed number of entries in fileNames
//   12      4      pointer  fileNames       fileCount pointers to NUL-terminated names (may be null)
//   16      12     -        -               unused: not read
//   28      4      pointer  onFileImported  per-file callback (cdecl), or null
//   32      4      uint32   userData        handed unchanged to onFileImported, read at each call
//   36      4      pointer  result          location that receives FinishImport's answer, or null
// clang-format on
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/calling_convention.h"

namespace pyx {

// Called after each file the host accepted: 1-based index, the 512-byte blank-padded output
// name (no NUL), the request's userData. A non-zero answer ends the batch.
using FileImportedCallback = std::int32_t(PYX_CDECL*)(std::int32_t index, const char* name,
                                                      std::uint32_t userData);

struct ImportRequest {
  std::uint32_t reserved0;
  const char* folder;
  std::int32_t fileCount;
  const char* const* fileNames;
  std::uint8_t reserved16[12];
  void* onFileImported;
  std::uint32_t userData;
  std::int32_t* result;
};

// The offsets of the table, pinned on the build the host loads.
#if defined(__i386__) || defined(_M_IX86)
static_assert(offsetof(ImportRequest, folder) == 4);
static_assert(offsetof(ImportRequest, fileCount) == 8);
static_assert(offsetof(ImportRequest, fileNames) == 12);
static_assert(offsetof(ImportRequest, reserved16) == 16);
static_assert(offsetof(ImportRequest, onFileImported) == 28);
static_assert(offsetof(ImportRequest, userData) == 32);
static_assert(offsetof(ImportRequest, result) == 36);
static_assert(sizeof(ImportRequest) == 40);
#endif

} // namespace pyx
