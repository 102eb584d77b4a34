#include "tools/k7/recording_paths.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include <sys/stat.h>
#include <sys/types.h>

#include "bands/band_file_name.h"
#include "bands/band_table.h"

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

} // namespace

RecordingPaths ExpandRecordingPaths(const std::vector<std::string>& arguments) {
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
      if (!Readable(arg)) {
        out.problems.push_back({arg, "cannot be read: permission denied or locked"});
        continue;
      }
      out.recordings.push_back(arg);
      continue;
    }
    if (!fs::is_directory(st)) {
      out.problems.push_back({arg, "not a regular file or folder"});
      continue;
    }
    std::vector<std::string> names;
    fs::directory_iterator it(arg, ec);
    if (ec) {
      out.problems.push_back({arg, "the folder cannot be read: " + Reason(ec)});
      continue;
    }
    for (const fs::directory_entry& e : it) {
      const std::string name = e.path().filename().string();
      std::error_code fe;
      if (IsRecordingName(name) && e.is_regular_file(fe)) names.push_back(name);
    }
    if (names.empty()) {
      out.problems.push_back({arg, "no .mtb recording in this folder"});
      continue;
    }
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
      const std::string path = (fs::path(arg) / name).string();
      if (!Readable(path)) {
        out.problems.push_back({path, "cannot be read: permission denied or locked"});
        continue;
      }
      out.recordings.push_back(path);
    }
  }
  return out;
}

std::uint64_t BandBytes(const std::vector<std::string>& recordings,
                        const std::array<bool, 5>& bands) {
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

std::int64_t ModificationSeconds(const std::string& path) {
#if defined(_WIN32)
  struct _stat64 st {};
  if (_stat64(path.c_str(), &st) != 0) return 0;
#else
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return 0;
#endif
  return static_cast<std::int64_t>(st.st_mtime);
}

std::string BaseName(const std::string& path) {
  const fs::path p(path);
  return p.stem().string();
}

} // namespace pyx::k7
