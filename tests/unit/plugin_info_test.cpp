// The identity record and its texts.
#include "plugin/plugin_info.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "bytes/little_endian.h"

namespace pyx {
namespace {

// Reads a pointer-sized value out of the raw record. The copy goes through memcpy because a byte
// buffer has no pointer object at that offset to read directly.
const void* PointerAt(const std::uint8_t* block, std::size_t offset) {
  std::uintptr_t v = 0;
  std::memcpy(&v, block + offset, sizeof v); // host byte order is little-endian here
  return reinterpret_cast<const void*>(v);
}

TEST(PluginInfo, WritesEveryByteOfTheRecord) {
  using namespace plugin_info;
  // The eight extra bytes keep the 0xCC fill unless the writer overruns the record. Inside the
  // record the same fill exposes a reserved byte that was never written, since those must read 0.
  std::vector<std::uint8_t> block(kRecordBytes + 8, 0xCC);
  WritePluginInfo(block.data());
  EXPECT_EQ(GetLE32(block.data() + kSize), kRecordBytes);
  EXPECT_EQ(GetLE32(block.data() + kVersion), 1u);
  for (std::size_t i = kReserved; i < kRecordBytes; ++i)
    EXPECT_EQ(block[i], 0) << i;
  for (std::size_t i = kRecordBytes; i < block.size(); ++i)
    EXPECT_EQ(block[i], 0xCC) << i;

  const IdentityTexts& t = Identity();
  // Addresses are compared, not characters: the record must hold the very pointers that Identity()
  // returns.
  EXPECT_EQ(PointerAt(block.data(), kName), t.name);
  EXPECT_EQ(PointerAt(block.data(), kDisplayName), t.displayName);
  EXPECT_EQ(PointerAt(block.data(), kFileFilter), t.fileFilter);
  EXPECT_EQ(PointerAt(block.data(), kFormatName), t.formatName);
}

TEST(PluginInfo, TextsAreNulFilledBlocksOfTheirOwn) {
  struct Text {
    const char* block;
    std::size_t size;
    const char* content;
  };
  const IdentityTexts& t = Identity();
  const Text texts[] = {{t.name, 16, "MelvaneK7"},
                        {t.displayName, 16, "Melvane K7"},
                        {t.fileFilter, 32, "Melvane K7 data(*.mtb)|*.mtb|"},
                        {t.formatName, 16, "MelvaneK7"}};
  for (const Text& x : texts) {
    SCOPED_TRACE(x.content);
    const std::size_t n = std::strlen(x.content);
    EXPECT_EQ(std::memcmp(x.block, x.content, n), 0);
    // Starts at the terminator: "MelvaneK7" has 9 characters, so bytes 9 to 15 of its 16 must be
    // zero.
    for (std::size_t i = n; i < x.size; ++i)
      EXPECT_EQ(x.block[i], '\0') << i;
  }
  // Both texts read "MelvaneK7", so only their addresses can show that they are separate blocks.
  EXPECT_NE(t.name, t.formatName);
}

} // namespace
} // namespace pyx
