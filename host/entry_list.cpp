/*
 * Reads a whole text file into memory, splits it into lines and appends them to the caller's list.
 * Since the split comes after the last read check, a failed read leaves the list as it was.
 */
#include "host/entry_list.h"

#include <cstdio>
#include <filesystem>
#include <iterator>
#include <system_error>

namespace pyx::host {

std::vector<std::string> EntryLines(std::string_view text) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // A carriage return goes only when a line feed follows it: a last line that ends in a bare one
    // keeps it.
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    lines.emplace_back(line);
    if (end == std::string_view::npos) break;
    // After a final line feed nothing remains, so the loop ends without adding an empty entry.
    text.remove_prefix(end + 1);
  }
  return lines;
}

bool ReadEntryFile(const std::string& path, std::vector<std::string>& entries, std::string& error) {
  // A pipe or a device could hold the host forever: only a regular file is opened.
  std::error_code ec;
  const std::filesystem::file_status status = std::filesystem::status(path, ec);
  if (status.type() == std::filesystem::file_type::not_found) {
    error = "no file " + path;
    return false;
  }
  if (ec || !std::filesystem::is_regular_file(status)) {
    error = ec ? "cannot read " + path : path + " is not a regular file";
    return false;
  }
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) {
    error = "cannot open " + path;
    return false;
  }
  std::string text;
  char buffer[1 << 16];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
    text.append(buffer, n);
  // fread returns 0 both at the end and on an error. ferror tells them apart and must be asked
  // before fclose ends the stream.
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) {
    error = "cannot read " + path;
    return false;
  }
  std::vector<std::string> lines = EntryLines(text);
  entries.insert(entries.end(), std::make_move_iterator(lines.begin()),
                 std::make_move_iterator(lines.end()));
  return true;
}

} // namespace pyx::host
