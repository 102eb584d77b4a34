#include "plugin/plugin_info.h"

#include <cstring>

#include "text/little_endian.h"

namespace pyx {

namespace {
// Separate blocks, filled with NUL up to their size; name and formatName share no storage.
constexpr char kNameBlock[16] = "MelvaneK7";
constexpr char kDisplayNameBlock[16] = "Melvane K7";
constexpr char kFileFilterBlock[32] = "Melvane K7 data(*.mtb)|*.mtb|";
constexpr char kFormatNameBlock[16] = "MelvaneK7";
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
  std::memset(block + kReserved, 0, 8);
}

} // namespace pyx
