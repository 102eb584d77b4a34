// Which file a name reaches, whatever name it is reached by: the volume and the file's number on
// it (POSIX: device and inode; Windows: the volume serial number and the file index of
// GetFileInformationByHandle). Two names of one file (a hard link, a symbolic link, another
// spelling of its folder) give the same identity. Asking opens nothing for reading or writing
// and never blocks.
#pragma once

#include <compare>
#include <cstdint>

namespace pyx {

struct FileIdentity {
  std::uint64_t volume = 0;
  std::uint64_t file = 0;
  auto operator<=>(const FileIdentity&) const = default;
};

// The identity of what `utf8Path` names, links followed (a file or a folder). False when nothing
// is there or the system does not tell.
bool IdentifyFile(const char* utf8Path, FileIdentity& identity);

} // namespace pyx
