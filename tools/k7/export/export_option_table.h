// k7 export's options, one row each: the one place an option is defined. Both front ends are
// built from it: the command line (cli/ turns each row into a CLI11 option of `k7 export`) and
// the Python module's keyword reader (python/export_binding.cpp, whose names k7.dask takes). A
// row gives
//   - the option's name, from which both spellings come: "clock-offset" is `--clock-offset` on
//     the command line and the keyword `clock_offset` in Python;
//   - its type: a text, a whole number, a flag or a choice among names;
//   - its default, the value it has where it is not given;
//   - its check: a choice's names, a whole number's range (run/whole_number.h), or for a text
//     the run's plan (export_plan.h, step 1: the network code, the bands and the time window,
//     read there into the selection, checked in the plan's order and with the options they are
//     judged with together) or a check of its own when it is read;
//   - its help text (`k7 export --help`);
//   - where it goes in ExportOptions (export_options.h);
//   - where it is offered: --out and --jobs on the command line only (the module takes the
//     output folder as an argument, and k7.dask's workers are the cluster's).
// Adding an option is one row (and its field in ExportOptions); docs/architecture.md, "Where to
// add".
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tools/k7/export/export_options.h"

namespace pyx::k7 {

// Help texts that k7 inspect's and k7 plot's options of the same name share with the export's.
extern const char* const kRecursiveHelp;
extern const char* const kClockOffsetHelp;

enum class ExportOptionType {
  kText,        // a text as given (a path, a code, a list, a time)
  kWholeNumber, // decimal digits, a sign allowed, within the row's range
  kFlag,        // given or not (Python: a truth value)
  kChoice,      // one of the row's names
};

// A value as a front end took it: a text, a choice's name, or a whole number's text and, once
// that passed its check, its number; a flag's truth value.
struct ExportOptionValue {
  std::string text;
  std::int64_t number = 0;
  bool flag = false;
};

struct ExportOptionRow {
  std::string name; // "clock-offset": --clock-offset, clock_offset
  ExportOptionType type = ExportOptionType::kText;
  // The value's text where the option is not given; none: the field is left as it is (an
  // optional text stays unset, a flag off, a text empty).
  std::optional<std::string> defaultValue;
  std::vector<std::string> choices; // a choice's names, in the order its refusal lists them
  long long low = 0, high = 0;      // a whole number's range
  std::string what;                 // a whole number's name in its refusal: "a whole number"
  // A text's own check when it is read: the reason it is refused ("--NAME TEXT: reason"), or
  // empty; none: taken as it is.
  std::function<std::string(const std::string&)> check;
  bool checkedByPlan = false; // a text the run's plan checks (export_plan.h, step 1)
  std::string help;
  bool commandLineOnly = false; // not one of the Python module's keywords
  bool requiredOnCommandLine = false;
  std::function<void(ExportOptions&, const ExportOptionValue&)> store; // into ExportOptions

  std::string CommandLineName() const; // "--clock-offset"
  std::string PythonName() const;      // "clock_offset"
};

// Every option of k7 export, in the order `k7 export --help` lists them.
const std::vector<ExportOptionRow>& ExportOptionTable();

// The row of a Python keyword ("clock_offset"), or null where the module takes none of that name
// (a name of the command line's only, such as "jobs", included).
const ExportOptionRow* ExportOptionOfKeyword(const std::string& keyword);

// Every option at its default: what a front end starts from before it reads what is given.
ExportOptions DefaultExportOptions();

// The line that refuses `text` as the value of `row` when it is read, or empty: a name that is
// none of a choice's ("--to: wav not in {mseed,csv}"), a whole number that is none or out of its
// range ("--jobs: a whole number of 1 or more, not 'abc'"), a text its own check refuses; a flag,
// a text the plan checks and a text without a check pass.
std::string ExportOptionRefusal(const ExportOptionRow& row, const std::string& text);

// Where a front end takes the values given from: the command line's parse, the keywords of a
// Python call. Text() and Flag() may fail as the front end fails (a Python value of the wrong
// type raises there).
class ExportOptionSource {
public:
  virtual ~ExportOptionSource() = default;
  virtual bool Given(const ExportOptionRow& row) = 0;
  virtual std::string Text(const ExportOptionRow& row) = 0;    // a text, a choice, a whole number
  virtual std::int64_t Number(const ExportOptionRow& row) = 0; // once its Text() passed its check
  virtual bool Flag(const ExportOptionRow& row) = 0;
};

// Reads the options `source` gives into `options` (which holds the defaults of those not given)
// by their rows, each checked as ExportOptionRefusal says; the line that refuses the first one
// that fails, or empty. The order is the front ends' of old, so that of two wrong values the same
// one is refused: the choices, then the texts, the whole numbers and the flags; within each type
// every value is taken (Text(), Flag()) before any is checked, in the table's order.
std::string ReadExportOptions(ExportOptionSource& source, ExportOptions& options);

} // namespace pyx::k7
