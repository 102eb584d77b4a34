/*
 * Reads a whole file into a string after checking that it opens and is not too large, and gives a
 * reason in words when it fails.
 */
#include "tools/k7/export/tables/text_file.h"

#include <cstdint>

#include "platform/read_only_file.h"

namespace pyx::k7 {

namespace {
constexpr std::uint64_t kLargestText = 64ull << 20;
} // namespace

bool ReadTextFile(const std::string& path, std::string& text, std::string& reason) {
  ReadOnlyFile file;
  if (!file.Open(path.c_str(), ReadPattern::kSequential)) {
    reason = "no such file, or not a regular file that can be read";
    return false;
  }
  std::uint64_t size = 0;
  if (!file.Size(size)) {
    reason = "its size cannot be had";
    return false;
  }
  // Checked before the buffer is allocated, so a huge file costs no memory.
  if (size > kLargestText) {
    reason = "larger than 64 MiB: not a table k7 reads";
    return false;
  }
  text.assign(static_cast<std::size_t>(size), '\0');
  std::size_t done = 0;
  if (!file.ReadAt(0, text.data(), text.size(), done)) {
    reason = "cannot be read";
    return false;
  }
  // Keeps only the bytes the read delivered, which drops the zero filling if there were fewer than
  // the size promised.
  text.resize(done);
  return true;
}

} // namespace pyx::k7
