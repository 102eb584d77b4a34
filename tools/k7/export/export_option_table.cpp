/*
 * Keeps the export options in one table and derives defaults, keyword names, refusals and the
 * reading of given values from it. Each row carries a store function that writes a value into one
 * field of ExportOptions, so the loops below need no knowledge of single options.
 * DefaultExportOptions passes the rows' default texts through store, and ReadExportOptions does
 * the same with what a source supplies, once ExportOptionRefusal has accepted it. A caller
 * normally fills the defaults first, since options not given are left untouched.
 */
#include "tools/k7/export/export_option_table.h"

#include <climits>
#include <cstdlib>
#include <initializer_list>
#include <utility>

#include "tools/k7/run/whole_number.h"

namespace pyx::k7 {

const char* const kRecursiveHelp =
    "a folder's recordings in its folders too, every .mtb below it in path order (symbolic links "
    "to folders are not followed)";
const char* const kClockOffsetHelp =
    "seconds added to every time written or shown (e.g. -18 where the instrument writes GPS "
    "time); default 0";

namespace {

// What every row has: its name, type, default (none where it has no default) and help.
ExportOptionRow RowOf(std::string name, ExportOptionType type,
                      std::optional<std::string> defaultValue, std::string help) {
  ExportOptionRow row;
  row.name = std::move(name);
  row.type = type;
  row.defaultValue = std::move(defaultValue);
  row.help = std::move(help);
  return row;
}

// The rows' makers, one for each type: each says where the value goes.
ExportOptionRow Text(std::string name, std::string ExportOptions::*field,
                     std::optional<std::string> defaultValue, std::string help) {
  // The member pointer is captured by value, so the row can write to whichever ExportOptions it is
  // later handed.
  ExportOptionRow row =
      RowOf(std::move(name), ExportOptionType::kText, std::move(defaultValue), std::move(help));
  row.store = [field](ExportOptions& o, const ExportOptionValue& v) { o.*field = v.text; };
  return row;
}

// A text that is not set where it is not given (none: every band, the whole recording).
ExportOptionRow OptionalText(std::string name, std::optional<std::string> ExportOptions::*field,
                             std::string help) {
  // With no default the row is passed over by DefaultExportOptions and the field stays unset. A
  // given text sets it even when that text is empty.
  ExportOptionRow row =
      RowOf(std::move(name), ExportOptionType::kText, std::nullopt, std::move(help));
  row.store = [field](ExportOptions& o, const ExportOptionValue& v) { o.*field = v.text; };
  return row;
}

// A template because jobs is an int and clockOffset a 64-bit integer. The cast in store checks
// nothing itself: low and high must fit T, and ExportOptionRefusal applies them to given values
// before they are stored. The default is not held to them, which lets jobs default to 0 (one per
// processor) although the lowest number a user may give is 1.
template <typename T>
ExportOptionRow WholeNumber(std::string name, T ExportOptions::*field, long long low,
                            long long high, std::string what, std::string defaultValue,
                            std::string help) {
  ExportOptionRow row = RowOf(std::move(name), ExportOptionType::kWholeNumber,
                              std::move(defaultValue), std::move(help));
  row.low = low;
  row.high = high;
  row.what = std::move(what);
  row.store = [field](ExportOptions& o, const ExportOptionValue& v) {
    o.*field = static_cast<T>(v.number);
  };
  return row;
}

// Has no default text, so an absent flag keeps the value ExportOptions starts with, which is
// false.
ExportOptionRow Flag(std::string name, bool ExportOptions::*field, std::string help) {
  ExportOptionRow row =
      RowOf(std::move(name), ExportOptionType::kFlag, std::nullopt, std::move(help));
  row.store = [field](ExportOptions& o, const ExportOptionValue& v) { o.*field = v.flag; };
  return row;
}

// A choice among names, each the value it stands for; the refusal lists the names in this order.
template <typename T>
ExportOptionRow Choice(std::string name, T ExportOptions::*field,
                       std::initializer_list<std::pair<const char*, T>> choices,
                       std::string defaultValue, std::string help) {
  ExportOptionRow row =
      RowOf(std::move(name), ExportOptionType::kChoice, std::move(defaultValue), std::move(help));
  // The names are kept in the row for the refusal's list, apart from the values that store needs.
  for (const auto& choice : choices)
    row.choices.emplace_back(choice.first);
  // The pairs are copied into a vector because the initializer list's array does not outlive the
  // call that made it, while store is called much later.
  row.store = [field, values = std::vector<std::pair<const char*, T>>(choices)](
                  ExportOptions& o, const ExportOptionValue& v) {
    // A text that matches no name leaves the field unchanged; ExportOptionRefusal turns such a
    // text away beforehand.
    for (const auto& [text, value] : values) {
      if (v.text == text) o.*field = value;
    }
  };
  return row;
}

// Takes a row and returns it marked, so that these wrappers nest, as for "out". The mark hides the
// row from ExportOptionOfKeyword.
ExportOptionRow CommandLineOnly(ExportOptionRow row) {
  row.commandLineOnly = true;
  return row;
}

// Independent of having a default: "to" has both, so DefaultExportOptions still sets its format.
ExportOptionRow Required(ExportOptionRow row) {
  row.requiredOnCommandLine = true;
  return row;
}

// Checked by the run's plan (export_plan.h, step 1), where it is read into the selection.
ExportOptionRow CheckedByPlan(ExportOptionRow row) {
  row.checkedByPlan = true;
  return row;
}

// Row order matters within a type: when both "to" and "layout" hold bad names, "to" is the one
// refused, as it stands first.
std::vector<ExportOptionRow> Rows() {
  using O = ExportOptions;
  return {
      Required(Choice(
          "to", &O::format,
          {std::pair{"mseed", ExportFormat::kMiniSeed}, std::pair{"csv", ExportFormat::kCsv}},
          "mseed", "mseed or csv")),
      CommandLineOnly(
          Required(Text("out", &O::out, std::nullopt, "the output folder (must exist)"))),
      Choice("layout", &O::layout,
             {std::pair{"flat", OutputLayout::kFlat}, std::pair{"sds", OutputLayout::kSds}}, "flat",
             "flat: every file in the output folder (default); sds: miniSEED day files in the "
             "SeisComP Data Structure, YEAR/NET/STA/CHAN.D/NET.STA.LOC.CHAN.D.YEAR.DAY"),
      // ParseBandList (export_selection.h)
      CheckedByPlan(
          OptionalText("bands", &O::bands, "only these bands, e.g. 1,3-5 (default: all five)")),
      // ParseUtcTime (export_selection.h), and the window's start before its end
      CheckedByPlan(OptionalText("start", &O::start,
                                 "only the samples from this UTC time on, ISO 8601 "
                                 "(2019-05-12T10:30:00.25Z; a date alone is its midnight)")),
      CheckedByPlan(
          OptionalText("end", &O::end, "only the samples before this UTC time, ISO 8601")),
      // ValidNetworkCode (run/stream_codes.h)
      CheckedByPlan(
          Text("network", &O::network, "XX", "network code of the miniSEED streams (default XX)")),
      CommandLineOnly(WholeNumber("jobs", &O::jobs, 1, INT_MAX, "a whole number", "0",
                                  "workers, each exporting one band of a recording at a time "
                                  "(default: one per processor)")),
      Flag("overwrite", &O::overwrite,
           "replace outputs that exist: each recording's whole set, the files of an earlier set "
           "it no longer has removed (without it, an output that exists stops the run before "
           "anything is written)"),
      Flag("recursive", &O::recursive, kRecursiveHelp),
      WholeNumber("clock-offset", &O::clockOffset, -kMaxClockOffset, kMaxClockOffset,
                  "a whole number of seconds", "0", kClockOffsetHelp),
      Text("stations", &O::stations, "",
           "CSV of the stations' positions (station, latitude, longitude, elevation; line, depth, "
           "declination, site), needed for StationXML"),
      Text("coil-calibration", &O::coilCalibration, "",
           "folder of magnetic sensor calibrations, SERIAL.csv each (frequency in Hz, amplitude "
           "in mV/nT, phase in degrees)"),
      Choice("units", &O::physicalUnits, {std::pair{"host", false}, std::pair{"physical", true}},
             "host",
             "CSV values: host (mV at the digitiser, as the host receives them; default) or "
             "physical (mV/km for electric channels, mV at the sensor for magnetic ones)"),
      Choice("stationxml", &O::stationXml,
             {std::pair{"recording", StationXmlDocuments::kRecording},
              std::pair{"network", StationXmlDocuments::kNetwork}},
             "recording",
             "StationXML with miniSEED: recording (a document per recording; default) or network "
             "(NET.xml of every station besides, as --layout sds always writes it)"),
  };
}

} // namespace

std::string ExportOptionRow::CommandLineName() const {
  return "--" + name;
}

// A hyphen cannot stand in a Python identifier, so "clock-offset" becomes "clock_offset".
std::string ExportOptionRow::PythonName() const {
  std::string keyword = name;
  for (char& c : keyword) {
    if (c == '-') c = '_';
  }
  return keyword;
}

// Built at the first call and then kept, so pointers to its rows stay valid for later callers.
const std::vector<ExportOptionRow>& ExportOptionTable() {
  static const std::vector<ExportOptionRow> table = Rows();
  return table;
}

// Compares the Python form, so "clock_offset" is found and "clock-offset" is not. Gives null for
// an unknown keyword and for command-line-only rows such as "jobs".
const ExportOptionRow* ExportOptionOfKeyword(const std::string& keyword) {
  for (const ExportOptionRow& row : ExportOptionTable()) {
    if (!row.commandLineOnly && row.PythonName() == keyword) return &row;
  }
  return nullptr;
}

// Starts from the initialisers of ExportOptions and overwrites the fields whose rows have a
// default. The defaults do not pass through ExportOptionRefusal, which would turn away the 0 of
// jobs.
ExportOptions DefaultExportOptions() {
  ExportOptions options;
  for (const ExportOptionRow& row : ExportOptionTable()) {
    if (!row.defaultValue) continue;
    ExportOptionValue value;
    value.text = *row.defaultValue;
    // The store of a whole number reads value.number and not the text, so the default is converted
    // here.
    if (row.type == ExportOptionType::kWholeNumber) {
      value.number = std::strtoll(value.text.c_str(), nullptr, 10);
    }
    row.store(options, value);
  }
  return options;
}

// Returns an empty string when the text is acceptable, otherwise a line that starts with the
// option's name. Choices must match exactly: "xml" for "to" gives "--to: xml not in {mseed,csv}".
std::string ExportOptionRefusal(const ExportOptionRow& row, const std::string& text) {
  switch (row.type) {
  case ExportOptionType::kChoice: {
    std::string all;
    for (const std::string& choice : row.choices) {
      if (text == choice) return "";
      all += (all.empty() ? "" : ",") + choice;
    }
    return row.CommandLineName() + ": " + text + " not in {" + all + "}";
  }
  case ExportOptionType::kWholeNumber: {
    const std::string refusal = WholeNumberRefusal(text, row.low, row.high, row.what);
    return refusal.empty() ? "" : row.CommandLineName() + ": " + refusal;
  }
  case ExportOptionType::kText: {
    if (!row.check) return "";
    const std::string reason = row.check(text);
    return reason.empty() ? "" : row.CommandLineName() + " " + text + ": " + reason;
  }
  case ExportOptionType::kFlag:
    break;
  }
  return "";
}

// Works in four passes, one for each type, so a bad choice is reported before a bad number
// wherever their rows stand. A refusal returns at once and leaves the values stored so far in
// options, so the caller should not use them then.
std::string ReadExportOptions(ExportOptionSource& source, ExportOptions& options) {
  for (const ExportOptionType type : {ExportOptionType::kChoice, ExportOptionType::kText,
                                      ExportOptionType::kWholeNumber, ExportOptionType::kFlag}) {
    // The source is asked for the given values of this type before the first of them is checked or
    // stored.
    std::vector<std::pair<const ExportOptionRow*, ExportOptionValue>> taken;
    for (const ExportOptionRow& row : ExportOptionTable()) {
      if (row.type != type || !source.Given(row)) continue;
      ExportOptionValue value;
      if (type == ExportOptionType::kFlag) {
        value.flag = source.Flag(row);
      } else {
        value.text = source.Text(row);
      }
      taken.emplace_back(&row, std::move(value));
    }
    for (auto& [row, value] : taken) {
      // A flag arrives here with an empty text and is never refused.
      std::string refusal = ExportOptionRefusal(*row, value.text);
      if (!refusal.empty()) return refusal;
      // The number is asked for only after its text has passed the range check.
      if (type == ExportOptionType::kWholeNumber) value.number = source.Number(*row);
      row->store(options, value);
    }
  }
  return "";
}

} // namespace pyx::k7
