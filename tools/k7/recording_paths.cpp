#include "tools/k7/recording_paths.h"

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

// The digit of a band file's name ("S01.RTS1": 1), 0 for any other name.
int BandFileDigit(const std::string& name) {
  if (name.size() < 5) return 0;
  std::string ext = name.substr(name.size() - 5, 4);
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(c | 0x20); });
  const char digit = name.back();
  return ext == ".rts" && digit >= '1' && digit <= '5' ? digit - '0' : 0;
}

// The .mtb files in `folder` appended to `found`, each folder below too when `recursive`, in
// path order, as texts (a survey's many paths in little memory); false with `reason` set when a
// folder cannot be read. `above` holds the identities of the folders on the way down: a folder
// met again below itself (a loop, where the system shows a link as a folder) is not walked again.
bool FindRecordings(const std::string& folder, bool recursive, RecordingList& found,
                    std::string& reason, std::vector<FileIdentity>& above) {
  FileIdentity self;
  if (recursive && IdentifyFile(folder.c_str(), self)) {
    if (std::find(above.begin(), above.end(), self) != above.end()) return true;
    above.push_back(self);
  }
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) {
    reason = "the folder cannot be read: " + Reason(ec);
    return false;
  }
  // A folder's name with a "/" after it: sorted with the recordings' names, the paths come in
  // path order.
  std::vector<std::string> names;
  std::size_t files = 0;
  for (const fs::directory_entry& e : it) {
    std::string name = e.path().filename().string();
    std::error_code fe;
    if (IsRecordingName(name) && e.is_regular_file(fe)) {
      names.push_back(std::move(name));
      ++files;
    } else if (recursive && !e.is_symlink(fe) && e.is_directory(fe)) {
      names.push_back(name + "/");
    }
  }
  std::sort(names.begin(), names.end());
  found.Reserve(files);
  for (std::string& name : names) {
    const bool isFolder = name.back() == '/';
    if (isFolder) name.pop_back();
    const std::string path = (fs::path(folder) / name).string();
    if (!isFolder) {
      found.Add(path, path.size() - name.size());
    } else if (!FindRecordings(path, recursive, found, reason, above)) {
      reason = path + ": " + reason;
      return false;
    }
  }
  if (recursive && !above.empty() && above.back() == self) above.pop_back();
  return true;
}

} // namespace

RecordingPaths ExpandRecordingPaths(const std::vector<std::string>& arguments, bool recursive) {
  RecordingPaths out;
  for (const std::string& arg : arguments) {
    std::error_code ec;
    const fs::file_status st = fs::status(arg, ec);
    if (ec || !fs::exists(st)) {
      out.problems.push_back({arg, ec && ec != std::errc::no_such_file_or_directory
                                       ? "cannot be reached: " + Reason(ec)
                                       : "no such file or folder"});
      continue;
    }
    if (fs::is_regular_file(st)) {
      const std::string name = fs::path(arg).filename().string();
      if (BandFileDigit(name) != 0) {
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
    std::vector<FileIdentity> above;
    const std::size_t first = out.recordings.size();
    if (!FindRecordings(arg, recursive, out.recordings, reason, above)) {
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
