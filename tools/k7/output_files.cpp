/*
 * Streams bytes into a temporary file and renames it on commit. The first failure stays in error_,
 * turns later writes into no-ops and makes Commit return false, so a caller can write freely and
 * check once at the end. Discard is the shared cleanup for failed commits and the destructor.
 */
#include "tools/k7/output_files.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#if defined(_WIN32)
#include <process.h>
#define K7_PROCESS_ID _getpid
#else
#include <unistd.h>
#define K7_PROCESS_ID getpid
#endif

namespace fs = std::filesystem;

namespace pyx::k7 {
namespace {

// Atomic, so files opened from several threads still get different serials.
std::atomic<unsigned> g_serial{0};

std::string TemporaryName(const std::string& name) {
  // A leading dot and a ".part" ending: no reader takes it for a finished export.
  return "." + name + "." + std::to_string(K7_PROCESS_ID()) + "-" +
         std::to_string(g_serial.fetch_add(1)) + ".part";
}

} // namespace

OutputFile::OutputFile(const std::string& folder, const std::string& name)
    : temporary_((fs::path(folder) / TemporaryName(name)).string()),
      final_((fs::path(folder) / name).string()) {
  // The name is new: the process id and a counter of this run.
  file_ = std::fopen(temporary_.c_str(), "wb");
  if (file_ == nullptr) error_ = std::strerror(errno);
}

void OutputFile::Write(const void* bytes, std::size_t count) {
  if (!ok() || count == 0) return;
  if (std::fwrite(bytes, 1, count, file_) != count) {
    error_ = std::strerror(errno);
    return;
  }
  written_ += count;
}

bool OutputFile::Commit() {
  if (!ok()) {
    Discard();
    return false;
  }
  // Buffered bytes may reach the disk only here, so a full disk can first show as a failed close.
  const bool closed = std::fclose(file_) == 0;
  // The stream is gone even after a failed close; Discard must not close it again.
  file_ = nullptr;
  if (!closed) {
    error_ = std::strerror(errno);
    Discard();
    return false;
  }
  std::error_code ec;
  fs::rename(temporary_, final_, ec);
  if (ec) {
    error_ = ec.message();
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
  if (!committed_ && !temporary_.empty()) {
    std::error_code ec;
    fs::remove(temporary_, ec);
    temporary_.clear();
  }
}

std::string CheckOutputFolder(const std::string& folder) {
  std::error_code ec;
  const fs::file_status st = fs::status(folder, ec);
  if (ec || !fs::exists(st)) return "no such folder";
  if (!fs::is_directory(st)) return "not a folder";
  // Never committed, so the destructor removes this trial file on either return.
  OutputFile probe(folder, "k7-write-test");
  if (!probe.ok()) return "cannot be written: " + probe.error();
  return "";
}

} // namespace pyx::k7
