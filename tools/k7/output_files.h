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
  // `folder` must exist; `name` is the file name the committed file gets in it.
  OutputFile(const std::string& folder, const std::string& name);
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile() { Discard(); }

  bool ok() const { return file_ != nullptr && error_.empty(); }
  const std::string& error() const { return error_; } // "reason", empty while all went well
  const std::string& path() const { return final_; }
  const std::string& temporaryPath() const { return temporary_; }

  void Write(const void* bytes, std::size_t count);
  void Write(const std::string& text) { Write(text.data(), text.size()); }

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
  bool committed_ = false;
};

// The temporary name of a file being written: a leading dot and a ".part" ending, so that no
// reader takes it for a finished export, then the process id and a counter of this run, so that
// it is new. It is the same length whatever the final name, so that it fits the file system
// wherever the final name does.
std::string TemporaryName(std::uint32_t processId, unsigned serial);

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
