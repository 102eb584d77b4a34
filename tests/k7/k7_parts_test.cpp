// k7's own pieces, below the command line, each against values written out by hand: the band
// table (and the one the converter registers), the stream codes, the reasons and words of a
// band's end, UTC texts, valid text and the note of what was made so, the plot's summary of a
// band, its overlapped spans and its time axis, the progress bar's line.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "bands/registration.h"
#include "contract/host_table.h"
#include "tools/k7/cli/progress_bar.h"
#include "tools/k7/export/formats/channel_codes.h"
#include "tools/k7/plot/time_axis.h"
#include "tools/k7/run/band_end_text.h"
#include "tools/k7/run/band_table.h"
#include "tools/k7/run/stored_station.h"
#include "tools/k7/run/utc_time.h"
#include "tools/k7/run/valid_text.h"
#if !defined(_WIN32)
#include "tools/k7/plot/band_plot.h"
#include "tools/k7/plot/band_read_for_plot.h"
#endif

namespace pyx::k7 {
namespace {

// RegisterSeries is a plain function that captures nothing, so what it receives is left in these
// two globals. The band table test reads them after RegisterRecording has called it.
std::vector<double> g_rates;
std::string g_labels;
// Stands in for the host's registration function. It copies the rates and labels instead of
// keeping the pointers, so the test doesn't depend on how long the caller's arrays live.
std::int32_t PYX_CDECL RegisterSeries(const std::uint8_t*, char*, std::int32_t bands,
                                      const double* rates, const char* labels) {
  g_rates.assign(rates, rates + bands);
  // The labels arrive as one run of characters, four to a band with no separator, so the length is
  // passed explicitly: five bands give 20 characters.
  g_labels.assign(labels, static_cast<std::size_t>(bands) * 4);
  return 1;
}

// The five bands written out by hand: number, file digit, rate, label, band code, output name.
struct WrittenBand {
  int band;
  // The file digit runs against the band number, and the two add up to 6 in each row: band 1 has
  // digit 5, band 5 has digit 1.
  int digit;
  double rate;
  // Exactly four characters, filled up with blanks on the right. The blanks count in the
  // comparison with the registered labels.
  const char* label;
  // Bands 4 and 5 share 'J', so this letter alone does not identify a band.
  char bandCode;
  const char* outputName;
};
constexpr WrittenBand kWrittenBands[] = {
    {1, 5, 15.0, "15  ", 'B', "15Hz"},       {2, 4, 150.0, "150 ", 'H', "150Hz"},
    {3, 3, 2400.0, "2400", 'F', "2400Hz"},   {4, 2, 24000.0, "24K ", 'J', "24kHz"},
    {5, 1, 192000.0, "192K", 'J', "192kHz"},
};

// Holds two sources against the same handwritten rows: the table behind Band() and the values the
// converter passes to the host. A change to a band must therefore be made in both and in
// kWrittenBands.
TEST(K7BandTable, IsTheBandsAsWrittenAndAsTheConverterRegistersThem) {
  PYX_HOST host;
  // Only registerSeries is named; the other members of the initialiser keep their defaults. A
  // result of 0 means the host is bound, and the test stops here otherwise because the
  // registration below goes through it.
  ASSERT_EQ(BindHost(host, {.registerSeries = &RegisterSeries}), 0);
  Registration registration;
  FixedText name(512);
  const std::uint8_t header[2048] = {};
  RegisterRecording(registration, host, header, name);
  // Both sizes are asserted, not just expected, because the loop indexes g_rates by band number
  // and would read past its end if fewer bands had been registered.
  ASSERT_EQ(kBands.size(), std::size(kWrittenBands));
  ASSERT_EQ(g_rates.size(), std::size(kWrittenBands));
  for (const WrittenBand& w : kWrittenBands) {
    SCOPED_TRACE(testing::Message() << "band " << w.band);
    const BandInfo& b = Band(w.band);
    EXPECT_EQ(b.band, w.band);
    EXPECT_EQ(b.digit, w.digit);
    // Exact comparison is right here: the rates are whole numbers that a double holds without
    // rounding.
    EXPECT_EQ(b.rate, w.rate);
    EXPECT_EQ(b.label, w.label);
    EXPECT_EQ(b.bandCode, w.bandCode);
    EXPECT_STREQ(b.outputName, w.outputName);
    // Bands are numbered from 1 and the registered arrays start at 0. Band 3 is rate 2, and its
    // label takes characters 8 to 11.
    EXPECT_EQ(g_rates[static_cast<std::size_t>(w.band - 1)], w.rate);
    EXPECT_EQ(g_labels.substr(4 * static_cast<std::size_t>(w.band - 1), 4), w.label);
  }
}

// Sets just the fields that these tests vary; the rest of the channel keeps its defaults. In the
// codes expected below, kind 1 gives the letter Q and kind 2 the letter F.
HeaderChannel Channel(int number, int kind, int axis, float azimuth) {
  HeaderChannel c;
  c.number = number;
  c.kind = kind;
  c.axis = axis;
  c.azimuth = azimuth;
  return c;
}

// The azimuth decides before the axis does: axis 1 at 90 degrees is E and axis 2 at 0 is N. A
// horizontal axis near neither direction falls back to its own number, and axis 3 is Z whatever
// its azimuth.
TEST(K7StreamCodes, OrientationByAzimuthWithinFiveDegrees) {
  struct Case {
    int axis;
    // The limit of five degrees is inclusive, so 5.0 is N and 5.01 is '1'. Angles count round the
    // circle: 355 and -4 are near north, and 450 is 90, hence E. The opposite directions don't
    // qualify, so 180 stays '1' and 270 stays '2'.
    double azimuth;
    char code;
  } cases[] = {{1, 0.0, 'N'},   {1, 5.0, 'N'},   {1, 5.01, '1'},  {1, 355.0, 'N'}, {1, -4.0, 'N'},
               {1, 360.0, 'N'}, {2, 90.0, 'E'},  {2, 95.0, 'E'},  {2, 95.5, '2'},  {2, 84.9, '2'},
               {1, 90.0, 'E'},  {2, 0.0, 'N'},   {1, 180.0, '1'}, {2, 270.0, '2'}, {3, 0.0, 'Z'},
               {3, 47.0, 'Z'},  {1, 450.0, 'E'}, {2, 12.5, '2'}};
  for (const Case& c : cases)
    EXPECT_EQ(OrientationCode(c.axis, c.azimuth), c.code) << c.axis << " " << c.azimuth;
}

TEST(K7StreamCodes, BandInstrumentOrientationAndDuplicates) {
  const std::vector<HeaderChannel> channels = {Channel(1, 1, 1, 2.5f), Channel(2, 1, 2, 92.5f),
                                               Channel(3, 2, 1, 2.5f), Channel(4, 2, 3, 2.5f)};
  // A code is the band's letter, the instrument's letter and the orientation. Channel 2 in band 1
  // is B, Q and, at 92.5 degrees, E.
  EXPECT_EQ(ChannelCodes(channels, 1), (std::vector<std::string>{"BQN", "BQE", "BFN", "BFZ"}));
  EXPECT_EQ(ChannelCodes(channels, 2)[0], "HQN");
  EXPECT_EQ(ChannelCodes(channels, 3)[0], "FQN");
  EXPECT_EQ(ChannelCodes(channels, 4)[0], "JQN");
  // Bands 4 and 5 give the same channel codes, so the location code, made from the band number,
  // has to tell their streams apart.
  EXPECT_EQ(ChannelCodes(channels, 5)[0], "JQN");
  EXPECT_EQ(LocationCode(4), "04");
  EXPECT_EQ(LocationCode(5), "05");
  // Two channels of one kind, axis and azimuth would both be BQ1. The second must get another
  // orientation digit, since equal codes in one band would make two streams indistinguishable.
  const std::vector<HeaderChannel> twice = {Channel(1, 1, 1, 30.0f), Channel(2, 1, 1, 30.0f)};
  EXPECT_EQ(ChannelCodes(twice, 1), (std::vector<std::string>{"BQ1", "BQ2"}));
  EXPECT_EQ(Dip(channels[3]), 90.0);
  EXPECT_EQ(Dip(channels[0]), 0.0);
  // The azimuth is brought into one turn of the circle from either side: -10 + 360 = 350 and 370 -
  // 360 = 10.
  EXPECT_EQ(NormalisedAzimuth(Channel(1, 1, 1, -10.0f)), 350.0);
  EXPECT_EQ(NormalisedAzimuth(Channel(1, 1, 2, 370.0f)), 10.0);
}

// Station codes are the plain digits with no leading zeros, from 0 to 99999. The network cases
// accept one or two capital letters or digits, and refuse an empty code, small letters, blanks and
// punctuation.
TEST(K7StreamCodes, StationAndNetwork) {
  EXPECT_EQ(StationCode(0).value(), "0");
  EXPECT_EQ(StationCode(99999).value(), "99999");
  EXPECT_FALSE(StationCode(100000).has_value());
  EXPECT_FALSE(StationCode(-1).has_value());
  for (const char* good : {"XX", "K7", "9", "Z"})
    EXPECT_TRUE(ValidNetworkCode(good)) << good;
  for (const char* bad : {"", "XXX", "x", "X-", " X"})
    EXPECT_FALSE(ValidNetworkCode(bad)) << bad;
}

// The stored value has to be judged in its own type and full width before it becomes a code. 2^32
// + 1203 cut to 32 bits would be 1203, and the data would go out under another station's code.
TEST(K7StreamCodes, StationCodeFromTheStoredNumber) {
  using Kind = StoredValue::Kind;
  struct Case {
    const char* name;
    StoredValue stored;
    const char* code; // nullptr: none
    const char* why;  // when there is none
  };
  // These helpers fill in the kind and the one field that belongs to it. The members are given by
  // position: kind, integer, real, text.
  auto integer = [](std::int64_t v) { return StoredValue{Kind::kInteger, v, 0.0, {}}; };
  auto real = [](double v) { return StoredValue{Kind::kReal, 0, v, {}}; };
  auto text = [](const char* v) { return StoredValue{Kind::kText, 0, 0.0, v}; };
  // A refusal quotes the value in the form it was stored, so the reader can find it: text in
  // quotes, a blob as hexadecimal digits, NULL as a word.
  const Case cases[] = {
      {"integer", integer(1203), "1203", nullptr},
      {"zero", integer(0), "0", nullptr},
      {"largest", integer(99999), "99999", nullptr},
      {"2^40, which reads 0 in 32 bits", integer(1099511627776), nullptr,
       "station number 1099511627776 does not fit a station code of 1 to 5 digits"},
      {"2^32 + 1203, which reads 1203 in 32 bits", integer(4294968499), nullptr,
       "station number 4294968499 does not fit a station code of 1 to 5 digits"},
      {"one past the largest", integer(100000), nullptr,
       "station number 100000 does not fit a station code of 1 to 5 digits"},
      {"negative", integer(-1), nullptr,
       "station number -1 does not fit a station code of 1 to 5 digits"},
      {"real without a fraction", real(1203.0), "1203", nullptr},
      {"real with a fraction, which reads 1203", real(1203.5), nullptr,
       "station number 1203.5 does not fit a station code of 1 to 5 digits"},
      {"real past 64 bits", real(1e19), nullptr,
       "station number 1e+19 does not fit a station code of 1 to 5 digits"},
      {"text of a whole number", text("1203"), "1203", nullptr},
      {"text with blanks around", text(" 1203 "), "1203", nullptr},
      {"text with a plus", text("+7"), "7", nullptr},
      {"text that begins with a number, which reads 12", text("12ab"), nullptr,
       "station number '12ab' does not fit a station code of 1 to 5 digits"},
      {"text of a real", text("1203.0"), nullptr,
       "station number '1203.0' does not fit a station code of 1 to 5 digits"},
      {"text without digits", text("abc"), nullptr,
       "station number 'abc' does not fit a station code of 1 to 5 digits"},
      {"empty text", text(""), nullptr,
       "station number '' does not fit a station code of 1 to 5 digits"},
      {"text past 64 bits", text("99999999999999999999"), nullptr,
       "station number '99999999999999999999' does not fit a station code of 1 to 5 digits"},
      {"NULL, which reads 0", StoredValue{}, nullptr,
       "station number NULL does not fit a station code of 1 to 5 digits"},
      {"blob", StoredValue{Kind::kBlob, 0, 0.0, "\x01"}, nullptr,
       "station number x'01' does not fit a station code of 1 to 5 digits"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StoredRow row;
    // Without this flag the row counts as unread, and the reason would be the one checked after
    // the loop, not one about the value.
    row.read = true;
    row.columns[1] = c.stored; // the station column
    std::string why;
    const std::optional<std::string> code = StoredStationCode(row, why);
    if (c.code == nullptr) {
      // The code is dereferenced only when the expectation fails, which is just when there is one.
      EXPECT_FALSE(code.has_value()) << *code;
      EXPECT_EQ(why, c.why);
    } else {
      // value_or turns a missing code into an ordinary failed comparison, where value() would
      // throw and end the remaining cases.
      EXPECT_EQ(code.value_or("none"), c.code);
      EXPECT_EQ(why, "");
    }
  }
  // A row left as constructed was not read. This is reported as its own reason, so it isn't
  // mistaken for a station number that is NULL.
  StoredRow unread;
  std::string why;
  EXPECT_FALSE(StoredStationCode(unread, why).has_value());
  EXPECT_EQ(why, "station row cannot be read");
}

// One report is reused and changed step by step, so each description depends on the fields set
// before it. What found and expected mean depends on the reason: record indexes for a sequence
// mismatch, bytes for a block beyond the file.
TEST(K7BandEnd, SaysWhereAndWhy) {
  BandReport r;
  r.endRecord = 5;
  r.endOffset = 1520;
  r.end = BandEnd::kSequenceMismatch;
  r.found = 9;
  r.expected = 4;
  EXPECT_EQ(DescribeEnd(r), "record 5 at byte 1,520: recordIndex is 9, expected 4");
  // An expected index of -1 stands for a boundary record, and the text says so because the bare
  // number would not explain itself.
  r.expected = -1;
  EXPECT_EQ(DescribeEnd(r),
            "record 5 at byte 1,520: recordIndex is 9, expected -1 (a boundary record)");
  r.endRecord = 1;
  r.endOffset = 0;
  r.end = BandEnd::kBlockBeyondFile;
  r.found = 38400;
  r.expected = 4936;
  EXPECT_EQ(DescribeEnd(r),
            "record 1 at byte 0 announces a 38,400-byte data block; 4,936 bytes remain");
  EXPECT_STREQ(EndField(BandEnd::kChannelMismatch), "channelCount");
  // There is a field name only where a header field disagrees. For other ends, such as the end of
  // the file, the result is a null pointer, which callers must check before using it as text.
  EXPECT_EQ(EndField(BandEnd::kEndOfFile), nullptr);
  // A missing file has no record to point at, while a short block does. This separates the ends
  // that can be given a record number and an offset.
  EXPECT_FALSE(EndsAtRecord(BandEnd::kFileMissing));
  EXPECT_TRUE(EndsAtRecord(BandEnd::kShortBlock));
}

// One end is told to three readers. The host's words differ where it gets something else than the
// user does: for a missing file it receives a segment mark and zeros, while the exports get
// nothing.
TEST(K7BandEnd, WordsForTheUserOfTheExportsAndForTheHost) {
  struct Case {
    BandEnd end;
    std::int32_t delivered;
    const char* user;
    const char* host;
    // The exported text puts the number of records before the reason, with "1 record" in the
    // singular and "nothing exported" for zero. A missing or empty file gets no such prefix, as
    // its text already says that nothing is exported.
    const char* exported;
  };
  const Case cases[] = {
      {BandEnd::kFileMissing, 0,
       "band file missing: this band has no data, and nothing is exported for it",
       "band file missing: the host receives a segment mark and two scans of zeros",
       "band file missing: this band has no data, and nothing is exported for it"},
      {BandEnd::kEndOfFile, 0, "empty file: this band has no data, and nothing is exported for it",
       "empty file: nothing to deliver",
       "empty file: this band has no data, and nothing is exported for it"},
      {BandEnd::kRegistrationRefused, 0,
       "record 1 at byte 0: the recording's registration was refused, nothing after it is read",
       "record 1 at byte 0: the host refused the registration",
       "nothing exported: record 1 at byte 0: the recording's registration was refused, nothing "
       "after it is read"},
      {BandEnd::kReadError, 1, "record 2 at byte 88: the system reported a read error",
       "record 2 at byte 88: the system reported a read error",
       "1 record exported, then record 2 at byte 88: the system reported a read error"},
      {BandEnd::kReadError, 1234, "record 1,235 at byte 108,592: the system reported a read error",
       "record 1,235 at byte 108,592: the system reported a read error",
       "1,234 records exported, then record 1,235 at byte 108,592: the system reported a read "
       "error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.user);
    BandReport r;
    r.end = c.end;
    r.delivered = c.delivered;
    // The end lies in the record after the last one delivered. At 88 bytes a record, 1,234
    // delivered records put it at record 1,235 and byte 1,234 * 88 = 108,592.
    r.endRecord = c.delivered + 1;
    r.endOffset = 88 * static_cast<std::uint64_t>(c.delivered);
    EXPECT_EQ(DescribeEnd(r), c.user);
    EXPECT_EQ(DescribeEndForHost(r), c.host);
    EXPECT_EQ(DescribeExportedEnd(r), c.exported);
  }
}

// The text is for people and the code is what the JSON output carries, so rewording one must leave
// the other alone. A new BandEnd value is checked only once it has a row here.
TEST(K7BandEnd, EveryReasonHasTheTextAndTheCodeInspectShows) {
  struct Case {
    BandEnd end;
    const char* text;
    const char* code; // as docs/k7-inspect-json.md lists them
  };
  const Case cases[] = {
      {BandEnd::kNotRead, "not read", "not_read"},
      {BandEnd::kFileMissing, "band file missing", "file_missing"},
      {BandEnd::kEndOfFile, "end of file", "end_of_file"},
      {BandEnd::kShortHeader, "file ends inside a record header", "short_header"},
      {BandEnd::kSequenceMismatch, "record index mismatch", "sequence_mismatch"},
      {BandEnd::kChannelMismatch, "channel count mismatch", "channel_mismatch"},
      {BandEnd::kBlockBeyondFile, "data block larger than the rest of the file",
       "block_beyond_file"},
      {BandEnd::kBlockTooLarge, "data block cannot be allocated", "block_too_large"},
      {BandEnd::kShortBlock, "file ends inside a data block", "short_block"},
      {BandEnd::kReadError, "read error", "read_error"},
      {BandEnd::kRegistrationRefused, "registration refused", "registration_refused"},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(ToString(c.end), c.text);
    EXPECT_STREQ(ReasonCode(c.end), c.code);
  }
}

TEST(K7Text, GroupedDigits) {
  EXPECT_EQ(Grouped(std::int64_t{0}), "0");
  EXPECT_EQ(Grouped(std::int64_t{999}), "999");
  EXPECT_EQ(Grouped(std::int64_t{1000}), "1,000");
  // The sign isn't counted as a digit, so -56 gets no comma and the groups of -1,234,567 start
  // from the right.
  EXPECT_EQ(Grouped(std::int64_t{-56}), "-56");
  EXPECT_EQ(Grouped(std::int64_t{-1234567}), "-1,234,567");
  EXPECT_EQ(Grouped(std::uint64_t{1610680000}), "1,610,680,000");
  // The smallest 64-bit value has no positive counterpart in its type, so a version that negates
  // first and formats afterwards would overflow on it.
  EXPECT_EQ(Grouped(std::numeric_limits<std::int64_t>::min()), "-9,223,372,036,854,775,808");
}

TEST(K7Text, UtcTimes) {
  EXPECT_EQ(UtcText(1557657000), "2019-05-12 10:30:00 UTC");
  EXPECT_EQ(UtcIso(0), "1970-01-01T00:00:00Z");
  EXPECT_EQ(UtcIso(951868799), "2000-02-29T23:59:59Z");
  // Times before 1970 have to round down to the day: -1 is the last second of 1969, not a negative
  // time on the first day of 1970.
  EXPECT_EQ(UtcIso(-1), "1969-12-31T23:59:59Z");
  EXPECT_EQ(UtcIso(-2147483648LL), "1901-12-13T20:45:52Z");
  // The digits are the fewest that read back as the same value in the argument's own type. Widened
  // to double first, 1.7f would show as about 1.70000005.
  EXPECT_EQ(Shortest(1.7f), "1.7");
  EXPECT_EQ(Shortest(0.1), "0.1");
}

// Valid text by the table of valid_text.h, each case's answer written out by hand: every
// well-formed character kept, the edges of each range among them; one U+FFFD per maximal part of
// an ill-formed sequence, per control character and per noncharacter.
TEST(K7Text, ValidTextReplacesWhatNoOutputHolds) {
  const std::string r = "\xEF\xBF\xBD"; // U+FFFD
  struct Case {
    const char* name;
    // A std::string and not a C string, because the NUL case holds a zero byte in the middle and
    // needs its length stated.
    std::string bytes;
    std::string valid; // empty: the bytes unchanged
  };
  // The number of marks follows from how far a sequence was well formed. ED A0 80 gives three: A0
  // can't follow ED, so ED ends alone and the other two are stray. F0 9F 98 gives one, being a
  // correct start that was cut short. In E6 E6 97 A5 only the first E6 is replaced, and the
  // character after it survives.
  const Case cases[] = {
      {"ASCII", "L12-North", ""},
      {"tab, line feed, carriage return", "a\tb\nc\rd", ""},
      {"two, three and four bytes", "\xC3\xA9\xE6\x97\xA5\xF0\x9F\x98\x80", ""},
      {"the last character of each length", "\x7E\xDF\xBF\xEF\xBF\xBD\xF4\x8F\xBF\xBD", ""},
      {"around the surrogates: U+D7FF, U+E000", "\xED\x9F\xBF\xEE\x80\x80", ""},
      {"around the noncharacters: U+FDCF, U+FDF0", "\xEF\xB7\x8F\xEF\xB7\xB0", ""},
      {"after the C1 controls: U+00A0", "\xC2\xA0", ""},
      {"U+FFFD itself", r, ""},
      {"NUL", std::string("a\0b", 3), "a" + r + "b"},
      {"C0 controls", "\x01\x1F", r + r},
      {"DEL and C1 controls", "\x7F\xC2\x80\xC2\x9F", r + r + r},
      {"surrogates U+D800, U+DFFF", "\xED\xA0\x80\xED\xBF\xBF", r + r + r + r + r + r},
      {"overlong forms of two bytes", "\xC0\xAF\xC1\xBF", r + r + r + r},
      {"overlong forms of three bytes", "\xE0\x80\xAF\xE0\x9F\xBF", r + r + r + r + r + r},
      {"overlong form of four bytes", "\xF0\x8F\xBF\xBF", r + r + r + r},
      {"past U+10FFFF", "\xF4\x90\x80\x80", r + r + r + r},
      {"bytes F5 to FF", "\xF5\xFF", r + r},
      {"stray continuation bytes", "\x80\xBF", r + r},
      {"cut short at the end", "a\xF0\x9F\x98", "a" + r},
      {"cut short before ASCII", "\xE6\x97x", r + "x"},
      {"cut short before a sequence", "\xE6\xE6\x97\xA5", r + "\xE6\x97\xA5"},
      {"noncharacters U+FDD0, U+FDEF, U+FFFE, U+FFFF, U+1FFFE, U+10FFFF",
       "\xEF\xB7\x90\xEF\xB7\xAF\xEF\xBF\xBE\xEF\xBF\xBF\xF0\x9F\xBF\xBE\xF4\x8F\xBF\xBF",
       r + r + r + r + r + r},
  };
  for (const Case& c : cases) {
    // An empty expectation stands for "unchanged", so a case whose valid text is itself empty
    // can't be written in this table.
    EXPECT_EQ(ValidText(c.bytes), c.valid.empty() ? c.bytes : c.valid) << c.name;
    EXPECT_EQ(ValidText(ValidText(c.bytes)), ValidText(c.bytes)) << c.name << ": valid text stays";
  }
}

// Valid returns the text made valid and, if that changed it, remembers the original with the place
// it came from. Note then puts what was remembered into one sentence for the given file.
TEST(K7Text, ReplacedTextsSayEachTextOnceAsItWas) {
  ReplacedTexts replaced;
  EXPECT_EQ(replaced.Valid("L12", "the line name of S01.mtb"), "L12");
  EXPECT_TRUE(replaced.empty());
  // With nothing replaced the note is empty, so a caller can tell from it that there is nothing to
  // say.
  EXPECT_EQ(replaced.Note("out/S01.xml"), "");
  // The same text from the same place is passed twice, as happens when several outputs use one
  // field. The note below must still name it once.
  for (int twice = 0; twice < 2; ++twice) {
    EXPECT_EQ(replaced.Valid("L\xED\xA0\x80", "the line name of S01.mtb"),
              "L\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
  }
  const std::string head = "out/S01.xml: U+FFFD in place of what is not valid text (bytes that "
                           "are not UTF-8, control characters, noncharacters) in ";
  // The note shows the bytes as they were before the replacement, in lower-case hexadecimal
  // escapes, since the marks themselves no longer tell what stood there.
  EXPECT_EQ(replaced.Note("out/S01.xml"), head + "the line name of S01.mtb \"L\\xed\\xa0\\x80\"");
  // The length of 3 keeps the zero byte inside the text. The apostrophe is escaped in the note
  // too, as \x27, although it is valid text.
  replaced.Valid(std::string("S\0'", 3), "the site name of stations.csv line 2");
  replaced.Valid("\x01", "a third");
  EXPECT_EQ(replaced.Note("out/S01.xml"),
            head + "the line name of S01.mtb \"L\\xed\\xa0\\x80\", the site name of stations.csv "
                   "line 2 \"S\\x00\\x27\" and a third \"\\x01\"");
}

// The arguments are the name, the bytes done, the total, the seconds elapsed and the width. 512
// MiB in 2 s is 256 MiB/s, and the other 512 MiB at that rate take 2 s more.
TEST(K7Progress, LineShowsDoneTotalRateAndTimeLeft) {
  const std::string line =
      ProgressBar::Line("export", 512 * 1048576ull, 1024 * 1048576ull, 2.0, 79);
  EXPECT_EQ(line.size(), 79u);
  EXPECT_NE(line.find("512.0 MiB of 1.0 GiB, 256.0 MiB/s, 0:02 left"), std::string::npos) << line;
  EXPECT_NE(line.find("[##"), std::string::npos);
  // With everything done no time is left to estimate, so that part is dropped from the line.
  const std::string done = ProgressBar::Line("inspect", 10, 10, 1.0, 60);
  EXPECT_EQ(done.find("left"), std::string::npos) << done;
}

TEST(K7TimeAxis, TicksOnTheClockWithTheDigitsAndDatesTheyNeed) {
  constexpr std::int64_t kStart = 1557657000; // 2019-05-12 10:30:00
  struct Tick {
    // Seconds after the origin, not a time since 1970. Near 1.56e9 a double resolves only about
    // 0.24 microseconds, too coarse for ticks 5 microseconds apart to land within the tolerance
    // below.
    double at;
    const char* time;
    // Empty where the tick has the same date as the one before it; the first tick has its date in
    // each case.
    const char* date;
  };
  struct Case {
    const char* what;
    std::int64_t origin;
    double span;
    // The wanted number of steps, not a limit on ticks: 4 s with a count of 4 gives steps of 1 s
    // and five ticks, both ends included. In the 12-day case daily ticks would need 12 steps, more
    // than 8, so the step becomes two days.
    int count;
    // Ticks sit on round clock times, not at round distances from the origin. Two-day steps count
    // from 1970: 2019-05-14 is day 18,030 and gets a tick, while the 13th is day 18,029 and
    // doesn't. The step also sets the decimals for the whole axis, so half-second ticks show
    // "10:30:01.0" on a full second.
    std::vector<Tick> ticks;
  } cases[] = {
      {"12 days: every other midnight, each with its date",
       kStart,
       12 * 86400.0,
       8,
       {{135000, "00:00", "2019-05-14"},
        {307800, "00:00", "2019-05-16"},
        {480600, "00:00", "2019-05-18"},
        {653400, "00:00", "2019-05-20"},
        {826200, "00:00", "2019-05-22"},
        {999000, "00:00", "2019-05-24"}}},
      {"2 days: six hours, the date where it changes",
       kStart,
       2 * 86400.0,
       8,
       {{5400, "12:00", "2019-05-12"},
        {27000, "18:00", ""},
        {48600, "00:00", "2019-05-13"},
        {70200, "06:00", ""},
        {91800, "12:00", ""},
        {113400, "18:00", ""},
        {135000, "00:00", "2019-05-14"},
        {156600, "06:00", ""}}},
      {"seconds over midnight",
       1557705598,
       4.0,
       4,
       {{0, "23:59:58", "2019-05-12"},
        {1, "23:59:59", ""},
        {2, "00:00:00", "2019-05-13"},
        {3, "00:00:01", ""},
        {4, "00:00:02", ""}}},
      {"0.025 s: milliseconds",
       kStart,
       0.025,
       8,
       {{0, "10:30:00.000", "2019-05-12"},
        {0.005, "10:30:00.005", ""},
        {0.010, "10:30:00.010", ""},
        {0.015, "10:30:00.015", ""},
        {0.020, "10:30:00.020", ""},
        {0.025, "10:30:00.025", ""}}},
      {"four samples at 192 kHz: microseconds",
       kStart + 59,
       20.5e-6,
       5,
       {{0, "10:30:59.000000", "2019-05-12"},
        {5e-6, "10:30:59.000005", ""},
        {10e-6, "10:30:59.000010", ""},
        {15e-6, "10:30:59.000015", ""},
        {20e-6, "10:30:59.000020", ""}}},
      {"a second and a half: tenths past a whole second",
       kStart,
       1.5,
       3,
       {{0, "10:30:00.0", "2019-05-12"},
        {0.5, "10:30:00.5", ""},
        {1.0, "10:30:01.0", ""},
        {1.5, "10:30:01.5", ""}}},
  };
  for (const Case& c : cases) {
    const std::vector<TimeTick> ticks = TimeTicks(c.origin, 0.0, c.span, c.count);
    // Asserted, because the loop indexes the expected ticks by the position of the computed ones.
    ASSERT_EQ(ticks.size(), c.ticks.size()) << c.what;
    for (std::size_t k = 0; k < ticks.size(); ++k) {
      EXPECT_NEAR(ticks[k].at, c.ticks[k].at, 1e-9) << c.what << ", tick " << k;
      EXPECT_EQ(ticks[k].time, c.ticks[k].time) << c.what << ", tick " << k;
      EXPECT_EQ(ticks[k].date, c.ticks[k].date) << c.what << ", tick " << k;
    }
  }
}

#if !defined(_WIN32)
TEST(K7PlotSummary, OverlappedSpansWhereASegmentStartsBeforeAnEarlierOneEnded) {
  // At 15 Hz: [100, 102), [101, 102), [105, 106), [104, 106), [106, 107): the second lies
  // within the first, the fourth starts before the third ended, the fifth starts as the band's
  // latest end.
  BandSummary s(1, 15.0);
  // Thirty scans of one channel, enough for the longest segment below. At 15 Hz, 15 scans last one
  // second and 30 last two.
  const std::vector<float> values(30, 1.0f);
  for (const auto& [start, scans] :
       {std::pair{100, 30}, {101, 15}, {105, 15}, {104, 30}, {106, 15}}) {
    s.StartSegment(start);
    s.Append(values.data(), 1, scans);
  }
  // A span runs from the later segment's start to the latest end so far or its own end. The fourth
  // starts at 104 and the latest end is 106, so its span is [104, 106), although the third began
  // only at 105.
  const std::vector<TimeSpan> spans = OverlappedSpans(s);
  ASSERT_EQ(spans.size(), 2u);
  EXPECT_EQ(spans[0].from, 101.0);
  EXPECT_EQ(spans[0].to, 102.0);
  EXPECT_EQ(spans[1].from, 104.0);
  EXPECT_EQ(spans[1].to, 106.0);
}

TEST(K7PlotSummary, RunsKeepEveryMinimumAndMaximumAsTheyGrow) {
  // 10,000 scans of two channels into at most 64 runs: the runs double until they fit, and the
  // extremes of each stay those of its scans.
  BandSummary s(2, 15.0, 64);
  s.StartSegment(100);
  std::vector<float> v;
  for (int i = 0; i < 10000; ++i) {
    // The two channels interleave, scan by scan. The first is a sawtooth whose extremes fall
    // inside the runs; the second falls steadily, so a run's maximum is its first scan and its
    // minimum its last. A scan put into the wrong run would show.
    v.push_back(static_cast<float>(i % 97));
    v.push_back(static_cast<float>(-i));
  }
  // Pieces of 333 scans don't line up with runs of a power of two, so runs have to carry on from
  // one Append to the next. The last piece has 10 scans.
  for (int at = 0; at < 10000; at += 333) {
    const int n = std::min(333, 10000 - at);
    s.Append(v.data() + 2 * at, 2, n);
  }
  s.StartSegment(5000);
  const float after[] = {7.0f, 8.0f};
  s.Append(after, 2, 1);
  ASSERT_EQ(s.segments().size(), 2u);
  const auto& first = s.segments()[0];
  EXPECT_EQ(first.start, 100);
  EXPECT_EQ(first.scans, 10000);
  // The one added is the single run of the second segment: the limit of 64 holds for both segments
  // together. Runs of 128 scans would make 79 of the first segment, and runs of 256 make 40.
  EXPECT_LE(first.min[0].size() + 1, 64u);
  const std::int64_t per = s.scansPerRun();
  EXPECT_EQ(per & (per - 1), 0) << "a power of two";
  // Rounded up, because the last run may be only partly filled: with 256 scans per run, (10000 +
  // 255) / 256 = 40.
  EXPECT_EQ(static_cast<std::int64_t>(first.min[0].size()), (10000 + per - 1) / per);
  for (std::size_t r = 0; r < first.min[0].size(); ++r) {
    const std::int64_t lo = static_cast<std::int64_t>(r) * per;
    // The last scan of the run, inclusive, held to the end of the segment. With 256 per run, the
    // last run covers only scans 9984 to 9999.
    const std::int64_t hi = std::min<std::int64_t>(lo + per, 10000) - 1;
    EXPECT_EQ(first.max[1][r], static_cast<float>(-lo)) << r;
    EXPECT_EQ(first.min[1][r], static_cast<float>(-hi)) << r;
    // Both start outside the sawtooth's range of 0 to 96, so the first scan of the run replaces
    // them.
    float mx = -1, mn = 1e9f;
    for (std::int64_t i = lo; i <= hi; ++i) {
      mx = std::max(mx, static_cast<float>(i % 97));
      mn = std::min(mn, static_cast<float>(i % 97));
    }
    EXPECT_EQ(first.max[0][r], mx) << r;
    EXPECT_EQ(first.min[0][r], mn) << r;
  }
  // The later segment has runs of its own. Its one scan must not have been folded into the last,
  // partly filled run of the first segment.
  const auto& second = s.segments()[1];
  EXPECT_EQ(second.start, 5000);
  EXPECT_EQ(second.min[0], std::vector<float>{7.0f});
  EXPECT_EQ(second.max[1], std::vector<float>{8.0f});
}

TEST(K7PlotText, TitleSaysTheClockOffsetAndEachAxisTheUnit) {
  BandReadForPlot read;
  read.inspection.path = "S01.mtb";
  read.inspection.row.columns[kStation] = {StoredValue::Kind::kInteger, 1203};
  HeaderFields header;
  header.line = "L12-North";
  header.start = {1557657000, 1557657000}; // 2019-05-12 10:30:00
  // Type 1 becomes kind 1 on axis 1, labelled Ex below; type 4 becomes kind 2 on axis 4 - 2 = 2,
  // labelled Hy.
  for (const std::int32_t type : {1, 4}) {
    HeaderChannel c;
    c.type = type;
    c.kind = type <= 2 ? 1 : 2;
    c.axis = type <= 2 ? type : type - 2;
    header.channels.push_back(c);
  }
  read.inspection.header = header;
  const std::string title = "Line L12-North, station 1203, band 3 (2400 Hz), start ";
  const struct {
    std::int64_t offset;
    std::string title;
  } cases[] = {
      {0, title + "2019-05-12 10:30:00 UTC"},
      {3, title + "2019-05-12 10:30:03 UTC (clock offset +3 s)"},
      {-18, title + "2019-05-12 10:29:42 UTC (clock offset -18 s)"},
      {86400, title + "2019-05-13 10:30:00 UTC (clock offset +86400 s)"},
  };
  for (const auto& c : cases) {
    ReplacedTexts replaced;
    const PlotText text = PlotTexts(read, 3, c.offset, replaced);
    EXPECT_EQ(text.title, c.title);
    EXPECT_EQ(text.channelLabels,
              (std::vector<std::string>{"Ex [mV at digitiser]", "Hy [mV at digitiser]"}));
    // The line name and station are valid as they stand, so drawing the title must leave nothing
    // to report.
    EXPECT_TRUE(replaced.empty());
  }
}
#endif

} // namespace
} // namespace pyx::k7
