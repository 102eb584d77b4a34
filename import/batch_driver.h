// The batch driver: walks the entries of an import request, forms each recording's path from
// the request's folder, brackets every conversion with the host's BeginFile and EndFile, reports
// each new series to the request's callback (which can end the batch) and stores the host's
// batch result.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "contract/import_request.h"
#include "contract/pyx_host.h"
#include "text/fixed_text.h"

namespace pyx {

inline constexpr std::size_t kPathWidth = 512; // every path and name text of the driver

// The driver's texts; they keep their storage between batches and are reset at each use. All of
// it is allocated here, so that a batch itself allocates nothing outside the conversions.
struct DriverTexts {
  DriverTexts() { sourcePath.reserve(2 * kPathWidth); }
  FixedText folderText{kPathWidth};
  FixedText entryText{kPathWidth};
  FixedText outputName{kPathWidth};
  std::string sourcePath; // trimmed folder text + the whole entry (at most 2 x 512 characters)
};

// The per-file converter; it must not throw. `sourcePath` is the trimmed folder text followed by
// the whole 512-character entry; the converter blanks `outputName` and fills it when the host
// registered the recording as a new series.
class FileConverter {
public:
  virtual ~FileConverter() = default;
  virtual void ConvertFile(std::string_view sourcePath, FixedText& outputName) = 0;
};

// The folder text as the driver uses it: blank folders become ".\", and a separator "\" is
// appended unless its last character, as the host's code page reads it, is "\" or "/" (or the
// text already fills all 512 positions).
void NormaliseFolder(const char* folder, FixedText& folderText);

// Runs one batch to its end and answers 0. The table must be bound.
std::int32_t RunBatch(const ImportRequest& request, const PYX_HOST& host, DriverTexts& texts,
                      FileConverter& converter);

} // namespace pyx
