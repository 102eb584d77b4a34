// The file system (an SQLite VFS) through which a recording database is read without ever being
// changed. Whatever SQLite asks of it, no file is created, written, truncated or deleted, and
// nothing that is not a regular file is opened (so nothing can block):
//
//   request                      answer
//   open the database,           opened read-only (ReadOnlyFile), answered as read-only;
//     its journal or its log       refused unless a regular file lies at the name
//   open anything else           refused: no temporary files, no super-journals
//   write, truncate              refused (SQLITE_READONLY)
//   delete                       the file stays; answered as done (see Delete)
//   exists?                      a regular file lies at the name
//   locks                        granted at once, no reserved lock seen elsewhere
//   shared memory of a log       never the -shm file: SQLite keeps the log's index in its own
//                                memory (SQLITE_READONLY_CANTINIT), reading the log itself
//   full path name, time,        those of SQLite's own file system for the platform
//     randomness, sleep
//
// A journal that SQLite finds hot is therefore never rolled back: a read-only connection
// answers SQLITE_READONLY_ROLLBACK instead. Committed frames of a log are read from the log.
#pragma once

#include <sqlite3.h>

#include <string>

namespace pyx {

class ReadOnlyVfs {
public:
  ReadOnlyVfs();
  ReadOnlyVfs(const ReadOnlyVfs&) = delete;
  ReadOnlyVfs& operator=(const ReadOnlyVfs&) = delete;
  ~ReadOnlyVfs() { Unregister(); }

  // Registers the file system with SQLite under a name of its own (initialising SQLite if need
  // be); answers SQLite's result code.
  int Register();
  void Unregister();
  const char* name() const { return name_; }

  // The full path by which SQLite names the database at `path`; its journal and log are that
  // name followed by "-journal" and "-wal". Answers SQLite's result code. May throw
  // std::bad_alloc.
  int FullPathname(const char* path, std::string& full);

private:
  sqlite3_vfs vfs_{};
  char name_[48] = {};
  bool registered_ = false;
};

} // namespace pyx
