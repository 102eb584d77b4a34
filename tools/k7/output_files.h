// Files of an export, each written under a temporary name in the output folder and renamed to its
// own name only when it is complete. A file that is not committed is removed when its object
// goes, so an interrupted or failed export leaves no file that looks finished, and nothing is
// ever created outside the output folder.
#pragma once

#include <cstddef>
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

  void Write(const void* bytes, std::size_t count);
  void Write(const std::string& text) { Write(text.data(), text.size()); }
  std::uint64_t bytes() const { return written_; }

  // Closes the file and gives it its name. False, with error() set, when anything failed.
  bool Commit();
  // Closes and removes the temporary file (nothing when committed).
  void Discard();

private:
  std::string temporary_;
  std::string final_;
  std::FILE* file_ = nullptr;
  std::string error_;
  std::uint64_t written_ = 0;
  bool committed_ = false;
};

// Whether files can be created in `folder`: a folder that exists and takes a file. Empty when
// it can; the reason otherwise.
std::string CheckOutputFolder(const std::string& folder);

} // namespace pyx::k7
