// A file system for tests that SQLite opens a recording database through in place of the
// read-only one (StationDatabase::openThrough): registered over a ReadOnlyVfs, it forwards every
// request to that file system's methods, and the `failAt`-th request of one kind fails:
//
//   kind          the request          how it fails
//   kRead         a file's read        SQLITE_IOERR_READ, nothing read
//   kShortRead    a file's read        the bytes read, but only the first half of them handed
//                                      over, the rest zeros, and SQLITE_IOERR_READ: the answer
//                                      of the read-only file system to a file that held bytes it
//                                      did not deliver (a read at the file's end, which SQLite
//                                      fills with zeros, is the read-only file system's own)
//   kFileSize     a file's size        SQLITE_IOERR_FSTAT
//   kAccess       "does it exist?"     SQLITE_IOERR_ACCESS
//
// Every other request, and every request of the kind before and after the failing one, is the
// read-only file system's own answer.
#pragma once

#include <sqlite3.h>

#include "station/read_only_vfs.h"

namespace pyx::test {

struct VfsFaults {
  enum class Kind { kRead, kShortRead, kFileSize, kAccess };
  Kind kind = Kind::kRead;
  int failAt = 0; // 1 for the first request; 0 never
  int calls = 0;  // requests of that kind seen so far
};

class FailingVfs {
public:
  // Registers the file system with SQLite (registering `files` first, for its path limit); both
  // must outlive every connection opened through it.
  FailingVfs(ReadOnlyVfs& files, VfsFaults& faults);
  FailingVfs(const FailingVfs&) = delete;
  FailingVfs& operator=(const FailingVfs&) = delete;
  ~FailingVfs();

  // The name to open a database through, as long as this object lives; empty where it could not
  // be registered.
  const char* name() const { return registered_ ? name_ : ""; }

  // Whether the request now made, of `kind`, is the one that fails.
  bool Fails(VfsFaults::Kind kind);
  sqlite3_vfs* files() const { return files_; }

private:
  sqlite3_vfs vfs_{};
  sqlite3_vfs* files_ = nullptr;
  VfsFaults& faults_;
  char name_[48] = {};
  bool registered_ = false;
};

} // namespace pyx::test
