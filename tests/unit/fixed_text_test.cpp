// Fixed-width text and its bridging to NUL-terminated strings.
#include "text/fixed_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pyx {
namespace {

struct AssignCase {
  const char* name;
  std::size_t width;
  std::string source;
  std::string expected;
};

// Test names carry the case name; the parameter needs no dump of its bytes.
void PrintTo(const AssignCase& c, std::ostream* os) {
  *os << c.name;
}

class AssignTest : public testing::TestWithParam<AssignCase> {};

TEST_P(AssignTest, PadsWithBlanksOrCuts) {
  const AssignCase& c = GetParam();
  FixedText t(c.width);
  Assign(t, "previous content that must vanish");
  Assign(t, c.source);
  EXPECT_EQ(t.view(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    FixedText, AssignTest,
    testing::Values(AssignCase{"shorter", 5, "abc", "abc  "},
                    AssignCase{"longer", 5, "abcdefg", "abcde"},
                    AssignCase{"exact", 3, "xyz", "xyz"}, AssignCase{"empty", 4, "", "    "},
                    AssignCase{"nulIsContent", 4, std::string("a\0b", 3), std::string("a\0b ", 4)},
                    AssignCase{"tabIsContent", 3, "\t", "\t  "}),
    [](const auto& tc) { return std::string(tc.param.name); });

struct TrimCase {
  std::string text;
  std::size_t trimmedLength;
  std::string leftAdjusted;
};

TEST(FixedText, TrimmedLengthTrimAndLeftAdjust) {
  const std::vector<TrimCase> cases = {
      {"     ", 0, "     "}, {"", 0, ""},
      {"ab   ", 2, "ab   "}, {"  L12  ", 5, "L12    "},
      {" a b ", 4, "a b  "}, {std::string("a\0  ", 4), 2, std::string("a\0  ", 4)},
  };
  for (const TrimCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    EXPECT_EQ(TrimmedLength(c.text), c.trimmedLength);
    EXPECT_EQ(Trim(c.text), c.text.substr(0, c.trimmedLength));
    EXPECT_EQ(LeftAdjust(c.text), c.leftAdjusted);
    EXPECT_EQ(LeftAdjust(c.text).size(), c.text.size());
  }
}

TEST(FixedText, ConcatenateKeepsEveryCharacterOfEachPart) {
  FixedText folder(512);
  Assign(folder, "D:\\mt\\x");
  FixedText entry(512);
  Assign(entry, "S01.mtb");
  const std::string path = Concatenate({Trim(folder), entry.view()});
  EXPECT_EQ(path.size(), 519u);
  EXPECT_EQ(path.substr(0, 14), "D:\\mt\\xS01.mtb");
  EXPECT_EQ(TrimmedLength(path), 14u);
}

TEST(FixedText, LastIndex) {
  EXPECT_EQ(LastIndex("X:\\a.b\\c.d.mtb", '.'), 11u);
  EXPECT_EQ(LastIndex("abc", '.'), 0u);
  EXPECT_EQ(LastIndex(".", '.'), 1u);
  EXPECT_EQ(LastIndex("", '.'), 0u);
}

TEST(FixedText, FromCStringStopsAtNulOrWidthAndReadsNoFurther) {
  // 600 bytes with no NUL in reach: the guard page trick is not portable, so the source is made
  // exactly 512 bytes long in its own allocation, which a read past it would overrun under ASan.
  std::vector<char> exact(512, 'q');
  FixedText t(512);
  FromCString(t, exact.data());
  EXPECT_EQ(t.view(), std::string(512, 'q'));

  std::string longer(600, 'r');
  FromCString(t, longer.c_str());
  EXPECT_EQ(t.view(), std::string(512, 'r'));

  FromCString(t, "name  ");
  EXPECT_EQ(TrimmedLength(t), 4u);
  FromCString(t, "   ");
  EXPECT_EQ(TrimmedLength(t), 0u);
  FromCString(t, "  lead");
  EXPECT_EQ(Trim(t), "  lead");
  FromCString(t, nullptr);
  EXPECT_EQ(TrimmedLength(t), 0u);
  FromCString(t, "");
  EXPECT_EQ(TrimmedLength(t), 0u);
}

} // namespace
} // namespace pyx
