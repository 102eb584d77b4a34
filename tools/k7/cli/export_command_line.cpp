/*
 * Turns rows of the option table into CLI11 options and, after the parse, passes what was given to
 * ReadExportOptions. The two halves meet in slots_, which has one slot for each table row at that
 * row's index: AddTo stores the option there, CLI11 writes the value there during the parse, and
 * Read looks it up. AddTo therefore has to come before the parse and Read after it, on the same
 * object.
 */
#include "tools/k7/cli/export_command_line.h"

#include <algorithm>

#include "tools/k7/cli/number_options.h"
#include "tools/k7/export/export_option_table.h"

namespace pyx::k7 {

void ExportCommandLine::AddTo(CLI::App& command) {
  std::vector<Offered> all;
  for (const ExportOptionRow& row : ExportOptionTable())
    all.push_back({row.name, ""});
  AddTo(command, all);
}

void ExportCommandLine::AddTo(CLI::App& command, const std::vector<Offered>& offered) {
  const std::vector<ExportOptionRow>& rows = ExportOptionTable();
  // CLI11 keeps references to the slots' fields, so the vector must not grow once options are
  // added. A row not offered keeps a null option, which Given reports as not given.
  slots_.assign(rows.size(), Slot{});
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const ExportOptionRow& row = rows[i];
    const auto at = std::find_if(offered.begin(), offered.end(),
                                 [&row](const Offered& o) { return o.name == row.name; });
    if (at == offered.end()) continue;
    const std::string& help = at->help.empty() ? row.help : at->help;
    Slot& given = slots_[i];
    switch (row.type) {
    case ExportOptionType::kFlag:
      given.option = command.add_flag(row.CommandLineName(), given.flag, help);
      break;
    case ExportOptionType::kWholeNumber:
      // Converted by CLI11 itself, as an int option always was, once its check has passed.
      given.option = command.add_option(row.CommandLineName(), given.number, help)
                         ->transform(WholeNumber(row.low, row.high, row.what));
      break;
    case ExportOptionType::kText:
    case ExportOptionType::kChoice:
      given.option = command.add_option(row.CommandLineName(), given.text, help);
      break;
    }
    if (row.requiredOnCommandLine) given.option->required();
  }
}

std::string ExportCommandLine::Read(ExportOptions& options) {
  class Parsed final : public ExportOptionSource {
  public:
    explicit Parsed(const std::vector<Slot>& slots) : slots_(slots) {}
    bool Given(const ExportOptionRow& row) override {
      const CLI::Option* option = At(row).option;
      return option != nullptr && option->count() > 0;
    }
    std::string Text(const ExportOptionRow& row) override {
      const auto& given = At(row);
      // A whole number leaves its slot's text empty, so the text comes from the option's results;
      // front() needs Given to be true first.
      return row.type == ExportOptionType::kWholeNumber ? given.option->results().front()
                                                        : given.text;
    }
    std::int64_t Number(const ExportOptionRow& row) override { return At(row).number; }
    bool Flag(const ExportOptionRow& row) override { return At(row).flag; }

  private:
    // A row of the table, as ReadExportOptions hands it over.
    const Slot& At(const ExportOptionRow& row) const {
      // The row's address gives its index: the row at data() + 2 finds slots_[2]. A copy of a row
      // would not.
      return slots_[static_cast<std::size_t>(&row - ExportOptionTable().data())];
    }
    const std::vector<Slot>& slots_;
  };
  Parsed parsed(slots_);
  return ReadExportOptions(parsed, options);
}

} // namespace pyx::k7
