// The names k7 writes for one recording into an output folder, the whole set of them: what an
// export without --overwrite must not find there, and what an export with --overwrite replaces,
// the names of the set it does not write this time removed. Only these names are ever removed.
#pragma once

#include <string>
#include <vector>

#include "tools/k7/output/output_kinds.h"

namespace pyx::k7 {

// Every name of the recording whose base name is `base`, in `format`: the five band files, then
// (miniSEED) the StationXML document.
std::vector<std::string> OutputSet(const std::string& base, ExportFormat format);

} // namespace pyx::k7
