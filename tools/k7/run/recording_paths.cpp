#include "tools/k7/run/recording_paths.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "bands/band_file_name.h"
#include "bands/band_table.h"
#include "platform/file_identity.h"

namespace fs = std::filesystem;

namespace pyx::k7 {
namespace {

bool IsRecordingName(const std::string& name) {
  if (name.size() < 4) return false;
  std::string ext = name.substr(name.size() - 4);
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(c | 0x20); });
  return ext == ".mtb";
}

// A regular file can be opened for reading: it is not only there but ours to read.
bool Readable(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  std::fclose(f);
  return true;
}

std::string Reason(const std::error_code& ec) {
  return ec.message();
}

// One folder on the way down: its entries in path order and the next one to take.
struct FolderVisit {
  std::string path;
  // Its .mtb files and, when the walk is recursive, its folders with a "/" after their names:
  // sorted with the recordings' names, the paths come in path order.
  std::vector<std::string> names;
  std::size_t next = 0;
  std::size_t files = 0;
  bool onTheWay = false; // its identity is among those of the folders on the way down
};

// Reads the entries of `visit.path`; false with `reason` set when the folder cannot be read.
bool ReadFolder(FolderVisit& visit, bool recursive, std::string& reason) {
  std::error_code ec;
  const fs::directory_iterator it(visit.path, ec);
  if (ec) {
    reason = "the folder cannot be read: " + Reason(ec);
    return false;
  }
  for (const fs::directory_entry& e : it) {
    std::string name = e.path().filename().string();
    std::error_code fe;
    if (IsRecordingName(name) && e.is_regular_file(fe)) {
      visit.names.push_back(std::move(name));
      ++visit.files;
    } else if (recursive && !e.is_symlink(fe) && e.is_directory(fe)) {
      visit.names.push_back(name + "/");
    }
  }
  std::sort(visit.names.begin(), visit.names.end());
  return true;
}

// The .mtb files in `top` appended to `found`, each folder below too when `recursive`, in path
// order, as texts (a survey's many paths in little memory); false with `reason` set when a
// folder cannot be read, naming that folder when it lies below `top` (the deepest one only,
// however deep the tree). The folders on the way down are kept in a list of their own, not on the
// call stack, so that no depth of folders can exhaust it; a folder met again below itself (a
// loop, where the system shows a link as a folder) is not walked again.
bool FindRecordings(const std::string& top, bool recursive, RecordingList& found,
                    std::string& reason) {
  std::vector<FileIdentity> above;
  std::vector<FolderVisit> down;
  const auto enter = [&](std::string folder) {
    FolderVisit visit;
    visit.path = std::move(folder);
    FileIdentity self;
    if (recursive && IdentifyFile(visit.path.c_str(), self)) {
      if (std::find(above.begin(), above.end(), self) != above.end()) return true;
      above.push_back(self);
      visit.onTheWay = true;
    }
    std::string why;
    if (!ReadFolder(visit, recursive, why)) {
      reason = down.empty() ? why : visit.path + ": " + why;
      return false;
    }
    found.Reserve(visit.files);
    down.push_back(std::move(visit));
    return true;
  };
  if (!enter(top)) return false;
  while (!down.empty()) {
    FolderVisit& visit = down.back();
    if (visit.next == visit.names.size()) {
      if (visit.onTheWay) above.pop_back();
      down.pop_back();
      continue;
    }
    std::string name = std::move(visit.names[visit.next++]);
    const bool isFolder = name.back() == '/';
    if (isFolder) name.pop_back();
    std::string path = (fs::path(visit.path) / name).string();
    if (!isFolder) {
      found.Add(path, path.size() - name.size());
      continue;
    }
    if (!enter(std::move(path))) return false; // `visit` is not used after a folder is entered
  }
  return true;
}

} // namespace

RecordingPaths ExpandRecordingPaths(const std::vector<std::string>& arguments, bool recursive) {
  RecordingPaths out;
  for (const std::string& arg : arguments) {
    std::error_code ec;
    const fs::file_status st = fs::status(arg, ec);
    if (ec || !fs::exists(st)) {
      const bool missing = !ec || ec == std::errc::no_such_file_or_directory;
      out.problems.push_back(
          {arg, missing ? "no such file or folder" : "cannot be reached: " + Reason(ec), missing});
      continue;
    }
    if (fs::is_regular_file(st)) {
      const std::string name = fs::path(arg).filename().string();
      if (BandFileDigit(name, SuffixCase::kAnyCase) != 0) {
        out.problems.push_back({arg, "a band file of recording " + name.substr(0, name.size() - 5) +
                                         ".mtb; name the .mtb"});
        continue;
      }
      if (!Readable(arg)) {
        out.problems.push_back({arg, "cannot be read: permission denied or locked"});
        continue;
      }
      out.recordings.Add(arg);
      continue;
    }
    if (!fs::is_directory(st)) {
      out.problems.push_back({arg, "not a regular file or folder"});
      continue;
    }
    std::string reason;
    const std::size_t first = out.recordings.size();
    if (!FindRecordings(arg, recursive, out.recordings, reason)) {
      out.recordings.Truncate(first);
      out.problems.push_back({arg, reason});
      continue;
    }
    if (out.recordings.size() == first) {
      out.problems.push_back({arg, recursive ? "no .mtb recording in this folder or below"
                                             : "no .mtb recording in this folder"});
      continue;
    }
    for (std::size_t i = first; i < out.recordings.size(); ++i) {
      const std::string path = out.recordings[i];
      if (!Readable(path)) {
        out.problems.push_back({path, "cannot be read: permission denied or locked"});
      }
    }
  }
  return out;
}

std::uint64_t BandBytes(const RecordingList& recordings, const std::array<bool, 5>& bands) {
  std::uint64_t total = 0;
  for (const std::string& r : recordings) {
    BandFileName names(r);
    for (int digit = 5; digit >= 1; --digit) {
      if (!bands[static_cast<std::size_t>(BandNumber(digit) - 1)]) continue;
      std::error_code ec;
      const std::string band(names.ForDigit(digit));
      const auto size = fs::file_size(band, ec);
      if (!ec) total += size;
    }
  }
  return total;
}

std::string BaseName(const std::string& path) {
  const fs::path p(path);
  return p.stem().string();
}

} // namespace pyx::k7
