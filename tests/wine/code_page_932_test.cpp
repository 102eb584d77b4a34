// The host's narrow paths in code page 932 (Shift-JIS), the ANSI code page of a Japanese Windows,
// as the 32-bit build reads them under Wine in a Japanese locale (the test runs with LC_ALL set
// to ja_JP.UTF-8). The second byte of a two-byte character may have the value of "\" (0x5C);
// only a "\" or "/" that is a character of its own ends a folder text.
#include <string>

#include "import/batch_driver.h"
#include "platform/path_encoding.h"
#include "tests/wine/wine_check.h"

namespace {

TEST(TheAnsiCodePageIs932) {
  // 表 is 95 5C in code page 932; in any other code page the two bytes are something else.
  std::string utf8;
  ASSERT_TRUE(pyx::NarrowPathToUtf8("\x95\x5C", utf8));
  if (utf8 != "表")
    std::printf("  the ANSI code page is not 932: is the locale ja_JP.UTF-8 there?\n");
  EXPECT_EQ(utf8, std::string("表"));
}

struct FolderCase {
  const char* name;
  const char* folder;   // code page 932
  const char* expected; // the folder text as the driver uses it, trimmed
};

// clang-format off
constexpr FolderCase kFolders[] = {
  {"測定表: ends in 95 5C",              "D:\\\x91\xAA\x92\xE8\x95\x5C",     "D:\\\x91\xAA\x92\xE8\x95\x5C\\"},
  {"測定表\\",                           "D:\\\x91\xAA\x92\xE8\x95\x5C\\",   "D:\\\x91\xAA\x92\xE8\x95\x5C\\"},
  {"測定表/",                            "D:\\\x91\xAA\x92\xE8\x95\x5C/",    "D:\\\x91\xAA\x92\xE8\x95\x5C/"},
  {"ソ: ends in 83 5C",                  "D:\\\x83\x5C",                     "D:\\\x83\x5C\\"},
  {"表 with trailing blanks",            "D:\\\x95\x5C   ",                  "D:\\\x95\x5C\\"},
  {"封\\: 95 95 then a separator",       "D:\\\x95\x95\x5C",                 "D:\\\x95\x95\x5C"},
  {"ｿ\\: a one-byte katakana, then \\",  "D:\\\xBF\x5C",                     "D:\\\xBF\x5C"},
  {"ｿ",                                  "D:\\\xBF",                         "D:\\\xBF\\"},
  {"a lead byte with nothing after it",  "D:\\x\x95",                        "D:\\x\x95\\"},
  {"表 alone",                           "\x95\x5C",                         "\x95\x5C\\"},
  {"\\ alone",                           "\\",                               "\\"},
};
// clang-format on

TEST(AFolderGetsASeparatorUnlessItsLastCharacterIsOne) {
  for (const FolderCase& c : kFolders) {
    wine_check::Context() = c.name;
    pyx::FixedText text(pyx::kPathWidth);
    pyx::NormaliseFolder(c.folder, text);
    EXPECT_EQ(std::string(pyx::Trim(text)), std::string(c.expected));
  }
}

} // namespace

int main() {
  return wine_check::RunAll();
}
