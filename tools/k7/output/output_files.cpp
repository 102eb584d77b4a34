/*
 * Writes a file under a temporary name and moves it to its final name on Commit, while Discard
 * removes whatever was not committed. Once an error is set, later writes do nothing, so a caller
 * may check once at the end. Leftover temporaries are found again by owner tag, and a folder is
 * probed by creating such a temporary in it.
 */
#include "tools/k7/output/output_files.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/file_identity.h"
#include "platform/file_names.h"
#include "platform/file_rename.h"
#include "platform/process_identity.h"

namespace fs = std::filesystem;

namespace pyx::k7 {
namespace {

std::atomic<unsigned> g_serial{0};

} // namespace

std::string TemporaryName(const std::string& owner, std::uint32_t processId, unsigned serial) {
  return ".k7-" + (owner.empty() ? "" : owner + "-") + std::to_string(processId) + "-" +
         std::to_string(serial) + ".part";
}

bool IsTemporaryOf(const std::string& fileName, const std::string& owner) {
  const std::string head = ".k7-" + owner;
  const std::string tail = ".part";
  // At least one character must stand between the dash and the ending: with "RUN" that is more
  // than 7 + 1 + 5 characters.
  if (owner.empty() || fileName.size() <= head.size() + 1 + tail.size()) return false;
  if (fileName.compare(0, head.size(), head) != 0) return false;
  // A name that goes on with a dot does not match, so ".k7-RUN-7.ledger.part" belongs to "RUN" but
  // not to "RUN-7".
  if (fileName[head.size()] != '-') return false;
  return fileName.compare(fileName.size() - tail.size(), tail.size(), tail) == 0;
}

std::size_t RemoveTemporariesOf(const std::string& folder, const std::string& owner) {
  std::size_t removed = 0;
  std::error_code ec;
  // Collected first and removed afterwards, because a directory iterator need not cope with
  // entries that vanish while it runs.
  std::vector<fs::path> found;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (IsTemporaryOf(it->path().filename().string(), owner)) found.push_back(it->path());
  }
  for (const fs::path& p : found) {
    if (fs::remove(p, ec)) ++removed;
  }
  return removed;
}

OutputFile::OutputFile(const std::string& folder, const std::string& name, const std::string& owner)
    : temporary_(
          (fs::path(folder) / TemporaryName(owner, CurrentProcessId(), g_serial.fetch_add(1)))
              .string()),
      final_((fs::path(folder) / name).string()) {
  // The name is new: the process id and a counter of this run.
  file_ = std::fopen(temporary_.c_str(), "wb");
  if (file_ == nullptr) error_ = std::strerror(errno);
}

void OutputFile::Write(const void* bytes, std::size_t count) {
  if (!ok() || count == 0) return;
  // Reached after a successful Close, when closed_ keeps ok() true without an open file.
  if (file_ == nullptr) {
    error_ = "written after it was closed";
    return;
  }
  if (std::fwrite(bytes, 1, count, file_) != count) {
    error_ = std::strerror(errno);
    return;
  }
  // Counts only writes that were taken whole.
  written_ += count;
}

bool OutputFile::Close() {
  if (!ok()) return false;
  // Closed before without error: this lets Commit follow an explicit Close.
  if (file_ == nullptr) return true;
  // Closing writes out what is still buffered, so a full disk may show only here.
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  closed_ = true;
  if (!closed) error_ = std::strerror(errno);
  return closed;
}

bool OutputFile::Commit(bool replaceExisting) {
  if (!Close()) {
    Discard();
    return false;
  }
  if (!MoveIntoPlace(temporary_.c_str(), final_.c_str(), replaceExisting, error_)) {
    Discard();
    return false;
  }
  committed_ = true;
  return true;
}

void OutputFile::Discard() {
  if (file_ != nullptr) {
    std::fclose(file_);
    file_ = nullptr;
  }
  // Clearing the name makes a second call, such as the destructor's, do nothing.
  if (!committed_ && !temporary_.empty()) {
    std::error_code ec;
    fs::remove(temporary_, ec);
    temporary_.clear();
  }
}

OutputFolderProbe ProbeOutputFolder(const std::string& folder) {
  OutputFolderProbe out;
  std::error_code ec;
  const fs::file_status st = fs::status(folder, ec);
  if (ec || !fs::exists(st)) {
    out.problem = "no such folder";
    return out;
  }
  if (!fs::is_directory(st)) {
    out.problem = "not a folder";
    return out;
  }
  // Never committed, so its destructor removes it on every return below.
  OutputFile probe(folder, "k7-write-test");
  if (!probe.ok()) {
    out.problem = "cannot be written: " + probe.error();
    return out;
  }
  // The probe's name has lower-case letters ("k7", "part"): the same file under the name in upper
  // case means the file system ignores case.
  const fs::path written(probe.temporaryPath());
  const std::string upper =
      (written.parent_path() / CaseFoldedName(written.filename().string())).string();
  FileIdentity a;
  FileIdentity b;
  // Where case counts, the upper-case name normally finds no file; comparing identities also rules
  // out a different file of that name.
  out.namesIgnoreCase =
      IdentifyFile(probe.temporaryPath().c_str(), a) && IdentifyFile(upper.c_str(), b) && a == b;
  return out;
}

} // namespace pyx::k7
