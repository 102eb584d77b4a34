// Band-file names: the name of every band's file from a recording path, and the digit read back
// from such a name (which is how k7 tells which band a file the converter opens belongs to).
#include "bands/band_file_name.h"

#include <gtest/gtest.h>

#include <string>

namespace pyx {
namespace {

TEST(BandFileName, NamesEachBandsFileAndItsDigitReadsBack) {
  struct Case {
    const char* recording;
    int digit;
    const char* file;
  };
  const Case cases[] = {
      {"S01.mtb", 5, "S01.RTS5"},
      {"S01.mtb", 1, "S01.RTS1"},
      {"/data/line 4/S01.MTB", 3, "/data/line 4/S01.RTS3"},
      {"a.b/c.mtb  ", 2, "a.b/c.RTS2"},         // trailing blanks are not part of the name
      {"C:\\K7\\S 7.x", 4, "C:\\K7\\S 7.RTS4"}, // a one-letter extension makes room
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.recording << " digit " << c.digit);
    BandFileName name(c.recording);
    const std::string file(name.ForDigit(c.digit));
    EXPECT_EQ(file, c.file);
    EXPECT_EQ(BandFileDigit(file), c.digit);
  }
}

TEST(BandFileName, ANameWithoutABandSuffixHasNoDigit) {
  for (const char* name : {"S01", "S01.mtb", "S01.RTS", "S01.RTS0", "S01.RTS6", "S01.RTS12",
                           "S01.rts5", "S01.RTS5/x", "S01.XTS5", ""}) {
    EXPECT_EQ(BandFileDigit(name), 0) << name;
  }
  // A path without "." names the recording itself for every band: no digit to read.
  BandFileName name("S01");
  EXPECT_EQ(std::string(name.ForDigit(5)), "S01");
  EXPECT_EQ(BandFileDigit(name.ForDigit(5)), 0);
  // Nor for one ending in ".": the name has room for three more characters only.
  BandFileName cut("S01.");
  EXPECT_EQ(std::string(cut.ForDigit(1)), "S01.RTS");
  EXPECT_EQ(BandFileDigit(cut.ForDigit(1)), 0);
}

// In any case of its letters the suffix names the band as a file system that does not tell case
// apart finds it; the rest of the rule stays.
TEST(BandFileName, InAnyCaseTheSuffixOfAnyCaseNamesTheBand) {
  const struct {
    const char* name;
    int digit;
  } kCases[] = {{"S01.RTS1", 1}, {"S01.rts5", 5}, {"S01.Rts3", 3},  {"a.b/S01.rTs2", 2},
                {"S01.rts0", 0}, {"S01.rts6", 0}, {"S01.rts12", 0}, {"S01.xts1", 0},
                {"S01.mtb", 0},  {"S01", 0}};
  for (const auto& c : kCases) {
    EXPECT_EQ(BandFileDigit(c.name, SuffixCase::kAnyCase), c.digit) << c.name;
  }
}

} // namespace
} // namespace pyx
