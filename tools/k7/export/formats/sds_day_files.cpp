/*
 * Spreads record bytes over one output file per stream and day. Write goes through Open, which
 * makes the missing folders and the file at the first record and gives the same file from then on.
 * The map files_ owns the files and sorts them by stream, then day, which sets the order of every
 * listing and of the search for a failure. Folders made on the way go into the caller's list,
 * which RemoveEmptyFolders can take later.
 */
#include "tools/k7/export/formats/sds_day_files.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "tools/k7/output/output_names.h"

namespace fs = std::filesystem;

namespace pyx::k7 {

void RemoveEmptyFolders(std::vector<std::string> folders) {
  // A folder's path is longer than those of the folders it lies in.
  std::sort(folders.begin(), folders.end(),
            [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  for (const std::string& f : folders) {
    std::error_code ec;
    fs::remove(f, ec); // only an empty folder goes
  }
}

OutputFile* SdsDayFiles::Open(std::size_t stream, std::int64_t day) {
  // A new key gets a null entry here, which the assignment below fills through the reference.
  std::unique_ptr<OutputFile>& file = files_[{stream, day}];
  if (file) return file.get();
  const std::string name = SdsDayFileName(streams_[stream], day);
  for (const std::string& folder : SdsFolders(name)) {
    std::error_code ec;
    const fs::path path = fs::path(out_) / folder;
    if (fs::is_directory(path, ec)) continue;
    // Makes one level only, so outer folders must come before inner ones. A folder that has
    // appeared since the check gives false without an error, and is neither noted as made here nor
    // a problem.
    if (fs::create_directory(path, ec)) {
      made_.push_back(path.string());
    } else if (ec && !fs::is_directory(path)) {
      if (folderProblem_.empty()) {
        folderProblem_ = path.string() + ": cannot be made a folder: " + ec.message();
      }
    }
  }
  const fs::path path = fs::path(out_) / name;
  file =
      std::make_unique<OutputFile>(path.parent_path().string(), path.filename().string(), owner_);
  return file.get();
}

void SdsDayFiles::Write(std::size_t stream, std::int64_t day, const char* bytes,
                        std::size_t count) {
  Open(stream, day)->Write(bytes, count);
}

std::vector<OutputFile*> SdsDayFiles::Files() {
  std::vector<OutputFile*> files;
  for (auto& [key, file] : files_)
    files.push_back(file.get());
  return files;
}

const OutputFile* SdsDayFiles::Failed() const {
  for (const auto& [key, file] : files_) {
    if (!file->ok()) return file.get();
  }
  return nullptr;
}

std::string SdsDayFiles::Problem() const {
  // Told first, since a file can fail merely because its folder is missing.
  if (!folderProblem_.empty()) return folderProblem_;
  if (const OutputFile* f = Failed()) return CannotWrite(*f);
  return "";
}

std::vector<std::int64_t> SdsDayFiles::Days(std::size_t stream) const {
  std::vector<std::int64_t> days;
  for (const auto& [key, file] : files_) {
    if (key.first == stream) days.push_back(key.second);
  }
  return days;
}

const OutputFile* SdsDayFiles::File(std::size_t stream, std::int64_t day) const {
  const auto it = files_.find({stream, day});
  return it == files_.end() ? nullptr : it->second.get();
}

} // namespace pyx::k7
