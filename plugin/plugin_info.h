// The writer of the identity record PYX_GetInfo hands the host; its layout is in
// contract/plugin_info_layout.h.
#pragma once

#include <cstdint>

#include "contract/plugin_info_layout.h"

namespace pyx {

// The four identity texts, each in its own NUL-filled block that lives as long as the library.
struct IdentityTexts {
  const char* name;        // plugin_info::kNameBlockBytes bytes
  const char* displayName; // plugin_info::kDisplayNameBlockBytes bytes
  const char* fileFilter;  // plugin_info::kFileFilterBlockBytes bytes
  const char* formatName;  // plugin_info::kFormatNameBlockBytes bytes
};
const IdentityTexts& Identity();

// Writes all plugin_info::kRecordBytes bytes of the record into `block`; reads none.
void WritePluginInfo(std::uint8_t* block);

} // namespace pyx
