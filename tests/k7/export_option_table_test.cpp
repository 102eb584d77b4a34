// k7 export's table of options: both spellings of a name from one, the defaults every front end
// starts from, each type's check and refusal, the rows the plan checks refused by the plan, the
// order of reading that decides which of two wrong values is refused, and the command line made
// from the rows.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "tools/k7/cli/export_command_line.h"
#include "tools/k7/export/export_option_table.h"
#include "tools/k7/export/export_plan.h"

namespace pyx::k7 {
namespace {

// Gives the table's own row, not a copy. An unknown name throws, so a misspelled one ends the test
// with its name instead of going on with no row.
const ExportOptionRow& Row(const std::string& name) {
  for (const ExportOptionRow& row : ExportOptionTable()) {
    if (row.name == name) return row;
  }
  throw std::runtime_error("no row " + name);
}

TEST(K7ExportOptionTable, EachNameSpelledForTheCommandLineAndForPython) {
  std::vector<std::string> names;
  std::set<std::string> keywords;
  for (const ExportOptionRow& row : ExportOptionTable()) {
    names.push_back(row.CommandLineName());
    EXPECT_FALSE(row.help.empty()) << row.name;
    EXPECT_TRUE(row.store) << row.name;
    if (!row.commandLineOnly) {
      // The insert fails on a keyword already there, so two rows that come to the same Python
      // spelling are caught here.
      EXPECT_TRUE(keywords.insert(row.PythonName()).second) << row.name;
      // Addresses are compared: the lookup must give the very row of the table, and the table must
      // be the same object at each call.
      EXPECT_EQ(ExportOptionOfKeyword(row.PythonName()), &row);
    }
  }
  // The order of `k7 export --help`.
  EXPECT_EQ(names, (std::vector<std::string>{"--to", "--out", "--layout", "--bands", "--start",
                                             "--end", "--network", "--jobs", "--overwrite",
                                             "--recursive", "--clock-offset", "--stations",
                                             "--coil-calibration", "--units", "--stationxml"}));
  EXPECT_EQ(Row("clock-offset").PythonName(), "clock_offset");
  EXPECT_EQ(Row("coil-calibration").PythonName(), "coil_calibration");
  // The module takes the output folder as an argument, and k7.dask's workers are the cluster's.
  EXPECT_EQ(ExportOptionOfKeyword("out"), nullptr);
  // Both rows are commandLineOnly, so the lookup by keyword has to pass over them although they
  // are in the table.
  EXPECT_EQ(ExportOptionOfKeyword("jobs"), nullptr);
  // Only the spelling with an underscore is a keyword; the command line's hyphenated one finds
  // nothing.
  EXPECT_EQ(ExportOptionOfKeyword("clock-offset"), nullptr);
  // The fifteen names above less `out` and `jobs`.
  EXPECT_EQ(keywords.size(), 13U);
}

TEST(K7ExportOptionTable, DefaultsAreTheRows) {
  const ExportOptions o = DefaultExportOptions();
  EXPECT_EQ(o.format, ExportFormat::kMiniSeed);
  EXPECT_EQ(o.layout, OutputLayout::kFlat);
  // Bands, start and end are optionals, so "not given" stays apart from an empty text.
  EXPECT_FALSE(o.bands);
  EXPECT_FALSE(o.start);
  EXPECT_FALSE(o.end);
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.network, "XX");
  // The option itself takes 1 or more, so 0 cannot come from a number given with --jobs.
  EXPECT_EQ(o.jobs, 0);
  EXPECT_EQ(o.clockOffset, 0);
  EXPECT_EQ(o.stations, "");
  EXPECT_EQ(o.coilCalibration, "");
  EXPECT_FALSE(o.physicalUnits);
  EXPECT_EQ(o.stationXml, StationXmlDocuments::kRecording);
  EXPECT_FALSE(o.overwrite);
  EXPECT_FALSE(o.recursive);
  for (const ExportOptionRow& row : ExportOptionTable()) {
    // A choice's default goes through the same check as a given value, so a default missing from
    // the row's own list fails here.
    if (row.type == ExportOptionType::kChoice) {
      ASSERT_TRUE(row.defaultValue) << row.name;
      EXPECT_EQ(ExportOptionRefusal(row, *row.defaultValue), "") << row.name;
    }
  }
}

TEST(K7ExportOptionTable, EachTypeRefusedInOneLine) {
  EXPECT_EQ(ExportOptionRefusal(Row("to"), "wav"), "--to: wav not in {mseed,csv}");
  EXPECT_EQ(ExportOptionRefusal(Row("layout"), "SDS"), "--layout: SDS not in {flat,sds}");
  // An empty text is a wrong choice like another, not an option left out; it leaves two blanks in
  // the message.
  EXPECT_EQ(ExportOptionRefusal(Row("units"), ""), "--units:  not in {host,physical}");
  EXPECT_EQ(ExportOptionRefusal(Row("units"), "physical"), "");
  EXPECT_EQ(ExportOptionRefusal(Row("jobs"), "abc"),
            "--jobs: a whole number of 1 or more, not 'abc'");
  EXPECT_EQ(ExportOptionRefusal(Row("jobs"), "0"), "--jobs: a whole number of 1 or more, not '0'");
  EXPECT_EQ(ExportOptionRefusal(Row("jobs"), "4"), "");
  EXPECT_EQ(ExportOptionRefusal(Row("clock-offset"), "10000000000"),
            "--clock-offset: a whole number of seconds of -1000000000 to 1000000000, not "
            "'10000000000'");
  EXPECT_EQ(ExportOptionRefusal(Row("clock-offset"), "-18"), "");
  EXPECT_EQ(ExportOptionRefusal(Row("overwrite"), "anything"), "");
  // Texts the plan checks pass when read; a text with a check of its own is refused in its line.
  EXPECT_EQ(ExportOptionRefusal(Row("network"), "xx"), "");
  // A copy of the row, so the check put on it does not reach the shared table. The refusal reads
  // name, text, colon, reason; with an empty text a blank is left before the colon.
  ExportOptionRow note = Row("stations");
  note.check = [](const std::string& t) { return t.empty() ? "empty" : ""; };
  EXPECT_EQ(ExportOptionRefusal(note, ""), "--stations : empty");
  EXPECT_EQ(ExportOptionRefusal(note, "s.csv"), "");
}

TEST(K7ExportOptionTable, TheRowsThePlanChecksAreRefusedByThePlan) {
  const std::map<std::string, std::string> bad = {
      {"network", "xx"}, {"bands", "7"}, {"start", "x"}, {"end", "2019-13-01"}};
  std::set<std::string> checked;
  for (const ExportOptionRow& row : ExportOptionTable()) {
    if (!row.checkedByPlan) continue;
    checked.insert(row.name);
    // A row newly marked checkedByPlan fails here until `bad` has a wrong value for it.
    ASSERT_TRUE(bad.count(row.name)) << row.name;
    // Each row starts from fresh defaults, so its own value is the only wrong one and the plan's
    // refusal can come from nothing else. The value is stored directly, without
    // ExportOptionRefusal.
    ExportOptions o = DefaultExportOptions();
    row.store(o, ExportOptionValue{bad.at(row.name)});
    ExportSelection selection;
    const std::string refusal = CheckExportOptions(o, selection);
    // rfind from position 0 tests the beginning only: for the network it must be "--network xx: ",
    // and the reason after it is left open.
    EXPECT_EQ(refusal.rfind(row.CommandLineName() + " " + bad.at(row.name) + ": ", 0), 0U)
        << refusal;
  }
  // Every checked name is in `bad`, so equal sizes mean the two sets are the same and no wrong
  // value is left without a row.
  EXPECT_EQ(checked.size(), bad.size());
}

// Values as a front end hands them over, every one taken recorded.
class Handed final : public ExportOptionSource {
public:
  explicit Handed(std::map<std::string, std::string> values) : values_(std::move(values)) {}
  bool Given(const ExportOptionRow& row) override { return values_.count(row.name) > 0; }
  // A name that was not handed over makes at() throw, so the reader has to ask Given first; the
  // same holds for numbers and flags.
  std::string Text(const ExportOptionRow& row) override {
    taken.push_back(row.name);
    return values_.at(row.name);
  }
  // Leaves `taken` as it is. The order expected below does list clock-offset, so that value is
  // taken through Text. stoll would stop at the "e" of "1e3" and give 1, while the refusal
  // expected quotes the whole text.
  std::int64_t Number(const ExportOptionRow& row) override {
    return std::stoll(values_.at(row.name));
  }
  bool Flag(const ExportOptionRow& row) override {
    taken.push_back(row.name);
    return values_.at(row.name) == "true";
  }
  std::vector<std::string> taken;

private:
  std::map<std::string, std::string> values_;
};

TEST(K7ExportOptionTable, ReadByTheRowsChoicesFirst) {
  Handed given({{"to", "csv"},
                {"units", "physical"},
                {"bands", "1,3"},
                {"network", "K7"},
                {"clock-offset", "-18"},
                {"coil-calibration", "coils"},
                {"recursive", "true"}});
  ExportOptions o = DefaultExportOptions();
  EXPECT_EQ(ReadExportOptions(given, o), "");
  EXPECT_EQ(o.format, ExportFormat::kCsv);
  EXPECT_EQ(o.layout, OutputLayout::kFlat);
  EXPECT_TRUE(o.physicalUnits);
  EXPECT_EQ(o.bands, "1,3");
  EXPECT_FALSE(o.start);
  EXPECT_EQ(o.network, "K7");
  EXPECT_EQ(o.clockOffset, -18);
  EXPECT_EQ(o.coilCalibration, "coils");
  EXPECT_TRUE(o.recursive);
  EXPECT_FALSE(o.overwrite);
  // The order is by type and then by the table: choices (to, units), texts (bands, network,
  // coil-calibration), the whole number, the flag. In the table itself units comes after all of
  // these, and the map would give the names alphabetically, so neither order alone passes.
  EXPECT_EQ(given.taken,
            (std::vector<std::string>{"to", "units", "bands", "network", "coil-calibration",
                                      "clock-offset", "recursive"}));

  // Of a wrong choice and a wrong whole number the choice is refused, as the module always did.
  Handed wrong({{"units", "bad"}, {"clock-offset", "x"}, {"layout", "flat"}});
  o = DefaultExportOptions();
  // The clock offset "x" is wrong too but is never taken: reading ends at the refused choice.
  EXPECT_EQ(ReadExportOptions(wrong, o), "--units: bad not in {host,physical}");
  // Every choice was taken before the first was checked.
  EXPECT_EQ(wrong.taken, (std::vector<std::string>{"layout", "units"}));
  Handed number(std::map<std::string, std::string>{{"clock-offset", "1e3"}});
  EXPECT_EQ(ReadExportOptions(number, o),
            "--clock-offset: a whole number of seconds of -1000000000 to 1000000000, not '1e3'");
}

// The command line's options from the rows, parsed as k7 export parses them.
std::string Parse(std::vector<std::string> args, ExportOptions& o) {
  // The parse writes PATH straight into `o`; the other options reach it only in Read, since AddTo
  // is not given `o`.
  CLI::App app;
  ExportCommandLine line;
  app.add_option("PATH", o.paths)->required();
  line.AddTo(app);
  // The first entry stands for the program's name, which CLI11 does not read as an argument. The
  // others point into the strings of `args`, which must stay unchanged until the parse is over.
  std::vector<const char*> argv{"k7"};
  for (const std::string& a : args)
    argv.push_back(a.c_str());
  try {
    app.parse(static_cast<int>(argv.size()), argv.data());
  } catch (const CLI::ParseError& e) {
    // CLI11 reports a wrong command line by throwing. Its message is returned like a refusal from
    // Read, so a test compares one string whichever of the two refused.
    return e.what();
  }
  return line.Read(o);
}

TEST(K7ExportOptionTable, TheCommandLineIsMadeOfTheRows) {
  ExportOptions o = DefaultExportOptions();
  // The "-18" after --clock-offset has to be read as its value, not as an option of its own.
  EXPECT_EQ(Parse({"S01.mtb", "--to", "csv", "--out", "o", "--jobs", "3", "--clock-offset", "-18",
                   "--start", "2019-05-12", "--units", "physical", "--overwrite"},
                  o),
            "");
  EXPECT_EQ(o.paths, std::vector<std::string>{"S01.mtb"});
  EXPECT_EQ(o.format, ExportFormat::kCsv);
  EXPECT_EQ(o.out, "o");
  EXPECT_EQ(o.jobs, 3);
  EXPECT_EQ(o.clockOffset, -18);
  EXPECT_EQ(o.start, "2019-05-12");
  EXPECT_FALSE(o.end);
  EXPECT_TRUE(o.physicalUnits);
  EXPECT_TRUE(o.overwrite);
  EXPECT_EQ(o.network, "XX");

  o = DefaultExportOptions();
  // The table has a default format, yet the command line insists on --to; the message is the
  // parser's, before Read is reached.
  EXPECT_EQ(Parse({"S01.mtb", "--out", "o"}, o), "--to is required");
  o = DefaultExportOptions();
  // The refusal is the table's own line and not a conversion error of CLI11, so the number gets
  // through the parse as text and is checked in Read.
  EXPECT_EQ(Parse({"S01.mtb", "--to", "mseed", "--out", "o", "--jobs", "abc"}, o),
            "--jobs: a whole number of 1 or more, not 'abc'");
  o = DefaultExportOptions();
  EXPECT_EQ(Parse({"S01.mtb", "--to", "wav", "--out", "o"}, o), "--to: wav not in {mseed,csv}");
  o = DefaultExportOptions();
  EXPECT_EQ(Parse({"S01.mtb", "--to", "mseed", "--out", "o", "--layout", "sds"}, o), "");
  EXPECT_EQ(o.layout, OutputLayout::kSds);
}

} // namespace
} // namespace pyx::k7
