// k7 export's options on the command line: one CLI11 option for each row of
// export/export_option_table.h that the command line offers, in the table's order, and after the
// parse the values given read into ExportOptions by their rows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "tools/k7/export/export_options.h"

namespace pyx::k7 {

class ExportCommandLine {
public:
  // Adds the table's options to `command` (once): a text or a choice as TEXT, a whole number as
  // INT with its check (number_options.h), a flag; --to and --out required.
  void AddTo(CLI::App& command);
  // The same for the rows named alone (another subcommand taking some of the export's options, as
  // `k7 report` does), each with the row's help text or, where `help` is given, that one for what
  // the option does in that subcommand; the others stay at their defaults.
  struct Offered {
    std::string name;
    std::string help; // empty: the row's
  };
  void AddTo(CLI::App& command, const std::vector<Offered>& offered);
  // After the parse: the options given into `options`; the line that refuses one (a choice that is
  // none of its names), or empty.
  std::string Read(ExportOptions& options);

private:
  // What CLI11 writes for one row; made once, before any option refers to it.
  struct Slot {
    std::string text;
    std::int64_t number = 0;
    bool flag = false;
    CLI::Option* option = nullptr;
  };
  std::vector<Slot> slots_;
};

} // namespace pyx::k7
