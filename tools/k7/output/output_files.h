// Files of an export, each written under a temporary name in the output folder and renamed to its
// own name only when it is complete. A file that is not committed is removed when its object
// goes, so an interrupted or failed export leaves no file that looks finished, and nothing is
// ever created outside the output folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace pyx::k7 {

class OutputFile {
public:
  // `folder` must exist; `name` is the file name the committed file gets in it. `owner` names
  // the writer in the temporary name (TemporaryName); empty: this process, by its id.
  OutputFile(const std::string& folder, const std::string& name, const std::string& owner = "");
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile() { Discard(); }

  bool ok() const { return (file_ != nullptr || closed_) && error_.empty(); }
  const std::string& error() const { return error_; } // "reason", empty while all went well
  const std::string& path() const { return final_; }
  const std::string& temporaryPath() const { return temporary_; }
  bool committed() const { return committed_; }

  void Write(const void* bytes, std::size_t count);
  void Write(const std::string& text) { Write(text.data(), text.size()); }
  // The bytes written so far.
  std::uint64_t written() const { return written_; }

  // Closes the file under its temporary name, so that it can be read back before it is committed
  // (an SDS day file merged with the one there already). False, with error() set, when the
  // bytes could not all be written; nothing can be written after it.
  bool Close();
  // Closes the file and gives it its name; a file of that name is replaced only with
  // `replaceExisting` (else one that appeared since the run checked stays, and this one goes).
  // False, with error() set, when anything failed.
  bool Commit(bool replaceExisting = false);
  // Closes and removes the temporary file (nothing when committed).
  void Discard();

private:
  std::string temporary_;
  std::string final_;
  std::FILE* file_ = nullptr;
  std::string error_;
  std::uint64_t written_ = 0;
  bool closed_ = false;
  bool committed_ = false;
};

// The one line that says a file could not be written: "OUT/S01.15Hz.mseed: cannot be written:
// reason".
inline std::string CannotWrite(const OutputFile& file) {
  return file.path() + ": cannot be written: " + file.error();
}

// The temporary name of a file being written: a leading dot and a ".part" ending, so that no
// reader takes it for a finished export, then the process id and a counter of this run, so that
// it is new: ".k7-PID-N.part". A writer that must find its temporaries again after its process
// was killed (a task of a run on a cluster, run again elsewhere) names itself with an owner tag
// before the process id: ".k7-OWNER-PID-N.part" (RemoveTemporariesOf). It is the same length
// whatever the final name, so that it fits the file system wherever the final name does.
std::string TemporaryName(const std::string& owner, std::uint32_t processId, unsigned serial);

// Whether `fileName` is the temporary name of a file written by `owner`, or by an owner whose tag
// begins with `owner` and a dash (the tasks of one run: "RUN-7" of "RUN", and so their ledgers,
// tools/k7/output_ledger.h): ".k7-OWNER-" first, ".part" last.
bool IsTemporaryOf(const std::string& fileName, const std::string& owner);

// Removes the temporary files of `owner` (as IsTemporaryOf has it) in `folder`, not below it; the
// number removed. Nothing else is touched.
std::size_t RemoveTemporariesOf(const std::string& folder, const std::string& owner);

// What a first file written into an output folder tells of it.
struct OutputFolderProbe {
  std::string problem;          // empty when files can be created in the folder; the reason
  bool namesIgnoreCase = false; // its file system takes "a" and "A" for one name
};

// Whether files can be created in `folder` (a folder that exists and takes a file), and whether
// its file system compares names without regard to case: a file written there is looked for
// under its name in upper case.
OutputFolderProbe ProbeOutputFolder(const std::string& folder);

} // namespace pyx::k7
