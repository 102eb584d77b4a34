/*
 * Lets a repeated export task tell its own earlier outputs from files that were there before it.
 * The constructor reads the entries earlier attempts left, then opens the same file for appending.
 * Committing and Keeping must be called before the files are renamed, since each flushes its
 * entries before it returns success. Separately, the owner's temporaries are removed from every
 * folder an export writes into.
 */
#include "tools/k7/output/output_ledger.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/process_identity.h"
#include "tools/k7/output/output_files.h"

namespace fs = std::filesystem;

namespace pyx::k7 {

std::size_t RemoveExportTemporaries(const std::string& out, OutputLayout layout,
                                    const std::string& network,
                                    const std::vector<std::string>& stations,
                                    const std::string& owner) {
  std::size_t removed = RemoveTemporariesOf(out, owner);
  if (layout != OutputLayout::kSds || stations.empty()) return removed;
  std::error_code ec;
  for (fs::directory_iterator year(out, ec), end; !ec && year != end; year.increment(ec)) {
    // An error code of its own: a failure on one entry must not end the outer loop, which tests
    // ec.
    std::error_code dirError;
    if (!year->is_directory(dirError) || year->is_symlink(dirError)) continue;
    for (const std::string& station : stations) {
      const fs::path folder = year->path() / network / station;
      std::error_code streamError;
      for (fs::directory_iterator stream(folder, streamError), none; !streamError && stream != none;
           stream.increment(streamError)) {
        std::error_code e;
        if (stream->is_directory(e) && !stream->is_symlink(e)) {
          removed += RemoveTemporariesOf(stream->path().string(), owner);
        }
      }
    }
  }
  return removed;
}

std::string LedgerName(const std::string& owner) {
  // The dot after the owner, where IsTemporaryOf wants a dash, means that clearing temporaries
  // under the task's own tag leaves its ledger; the shorter tag of the run takes it too.
  return ".k7-" + owner + ".ledger.part";
}

namespace {

// The entry before a kept file's path and where it is kept: no path, which holds a separator.
constexpr char kKeptMark[] = ">";

} // namespace

TaskLedger::TaskLedger(const std::string& folder, const std::string& owner)
    : path_((fs::path(folder) / LedgerName(owner)).string()), owner_(owner) {
  if (std::FILE* earlier = std::fopen(path_.c_str(), "rb")) {
    // The file's existence is enough, even when it holds no entries.
    rerun_ = true;
    std::vector<std::string> entries;
    std::string entry;
    for (int c = std::fgetc(earlier); c != EOF; c = std::fgetc(earlier)) {
      // An entry counts only once its NUL is read, so paths may hold any other byte, line breaks
      // included.
      if (c != 0) {
        entry.push_back(static_cast<char>(c));
        continue;
      }
      entries.push_back(entry);
      entry.clear();
    }
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (entries[i] != kKeptMark) {
        earlier_.insert(entries[i]);
      } else if (i + 2 < entries.size()) {
        // The first attempt that kept the file kept it as it was before the task.
        kept_.emplace(entries[i + 1], entries[i + 2]);
        // Passes the path and the place just read; the loop's own step passes the mark.
        i += 2;
      }
    }
    std::fclose(earlier); // a last entry without its NUL was cut by the kill: not recorded
  }
  // Appending keeps the earlier attempts' entries for any attempt after this one.
  file_ = std::fopen(path_.c_str(), "ab");
  if (file_ == nullptr) problem_ = path_ + ": cannot be written: " + std::strerror(errno);
}

TaskLedger::~TaskLedger() {
  if (file_ != nullptr) std::fclose(file_);
}

std::string TaskLedger::Kept(const std::string& path) const {
  const auto it = kept_.find(path);
  if (it == kept_.end()) return "";
  std::error_code ec;
  // A recorded file that is gone counts as not kept.
  return fs::is_regular_file(it->second, ec) ? it->second : "";
}

std::string TaskLedger::Keeping(const std::string& path) {
  if (file_ == nullptr) return problem_;
  // Keeping it again would save the task's own merged file instead of the one from before the
  // task.
  if (kept_.count(path) > 0) return "";
  static std::atomic<unsigned> serial{0};
  const fs::path at = fs::path(path).parent_path() /
                      (".k7-" + owner_ + ".kept-" + std::to_string(CurrentProcessId()) + "-" +
                       std::to_string(serial.fetch_add(1)) + ".part");
  std::error_code ec;
  // A link is enough, since a commit renames another file over the path and leaves the old
  // contents to the link.
  fs::create_hard_link(path, at, ec);
  if (ec) {
    ec.clear();
    fs::copy_file(path, at, ec);
    if (ec) return at.string() + ": cannot be written: " + ec.message();
  }
  // Recorded only once the kept file exists. If the process dies in between, the path has not been
  // replaced yet, and the next attempt keeps it anew.
  const std::string entry = std::string(kKeptMark) + '\0' + path + '\0' + at.string() + '\0';
  std::fwrite(entry.data(), 1, entry.size(), file_);
  if (std::fflush(file_) != 0 || std::ferror(file_) != 0) {
    return path_ + ": cannot be written: " + std::strerror(errno);
  }
  kept_.emplace(path, at.string());
  return "";
}

std::string TaskLedger::Committing(const std::vector<std::string>& paths) {
  if (file_ == nullptr) return problem_;
  for (const std::string& p : paths) {
    std::error_code ec;
    // A file that exists and is not in the earlier entries is not this task's, so it stays
    // unrecorded. The link itself is looked at, so a dangling one counts as existing.
    if (earlier_.count(p) > 0 || fs::exists(fs::symlink_status(p, ec))) continue;
    // One byte more than the path: its closing NUL ends the entry.
    std::fwrite(p.c_str(), 1, p.size() + 1, file_);
  }
  // On its way to the system before the first file is renamed: a killed process loses nothing
  // that was written.
  if (std::fflush(file_) != 0 || std::ferror(file_) != 0) {
    return path_ + ": cannot be written: " + std::strerror(errno);
  }
  return "";
}

} // namespace pyx::k7
