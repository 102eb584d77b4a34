// The identity record's writer: the four texts in their blocks and the record itself.
#include "plugin/plugin_info.h"

#include <cstring>

#include "bytes/little_endian.h"

namespace pyx {

namespace {
// Separate blocks, filled with NUL up to their size; name and formatName share no storage.
constexpr char kNameBlock[plugin_info::kNameBlockBytes] = "MelvaneK7";
constexpr char kDisplayNameBlock[plugin_info::kDisplayNameBlockBytes] = "Melvane K7";
constexpr char kFileFilterBlock[plugin_info::kFileFilterBlockBytes] =
    "Melvane K7 data(*.mtb)|*.mtb|";
constexpr char kFormatNameBlock[plugin_info::kFormatNameBlockBytes] = "MelvaneK7";
static_assert(sizeof("Melvane K7 data(*.mtb)|*.mtb|") <= sizeof(kFileFilterBlock));
} // namespace

const IdentityTexts& Identity() {
  static const IdentityTexts texts{kNameBlock, kDisplayNameBlock, kFileFilterBlock,
                                   kFormatNameBlock};
  return texts;
}

void WritePluginInfo(std::uint8_t* block) {
  using namespace plugin_info;
  const IdentityTexts& t = Identity();
  PutLE32(block + kSize, static_cast<std::uint32_t>(kRecordBytes));
  PutLE32(block + kVersion, static_cast<std::uint32_t>(kRecordVersion));
  PutLEPointer(block + kName, t.name);
  PutLEPointer(block + kDisplayName, t.displayName);
  PutLEPointer(block + kFileFilter, t.fileFilter);
  PutLEPointer(block + kFormatName, t.formatName);
  std::memset(block + kReserved, 0, kReservedBytes);
}

} // namespace pyx
