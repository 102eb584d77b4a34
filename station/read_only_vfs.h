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
//   locks on the database        SQLite's own shared lock, taken through the system's advisory
//                                locks (see below); nothing above a shared lock is granted
//   reserved lock seen?          the writer's reserved byte, asked of the system
//   shared memory of a log       never mapped from the -shm file: a copy of the writer's index read
//                                from it where the index describes the log (SQLITE_READONLY, and
//                                SQLite reads only the frames it needs, LogIndexCopy), else none,
//                                and SQLite builds the index in its own memory from the whole log
//                                (SQLITE_READONLY_CANTINIT); the shared locks of the index are
//                                taken on the -shm file when one lies there, so that no writer
//                                copies into the database what the read needs of the log
//   full path name, time,        those of SQLite's own file system for the platform
//     randomness, sleep
//
// Locks. A database read as immutable (no journal or log beside it) is locked shared from its
// open to its close, as SQLite locks any database it reads: a program writing it in rollback
// mode cannot change a page until the read is over, and if one is at work, the open answers
// SQLITE_BUSY. A journal or log that lies beside it once the lock is held makes the open answer
// SQLITE_BUSY too, with ReadAccount::logBeside, so that the database is opened again for SQLite
// to look at them. A lock is written nowhere; it is an advisory lock of the system.
//
// Where no lock can be had (the file system takes none), or SQLite reads a log whose -shm file is
// missing, or the database may gain a log (it is in write-ahead log mode), what the files were
// at the open (size, last change, the database's change counter, which of journal, log and -shm
// lie beside it, the log's header) is compared with what they are at the close, and a difference
// sets ReadAccount::changed: the read cannot be trusted.
//
// Through a copy of the writer's index, the read is protected by the lock of the reader that the
// copy was made under (held from SQLite's first request for the index to the close): the writer
// may append and checkpoint up to that reader's mark meanwhile, but not start its log anew, so
// the log is read as it is and nothing is compared at the close. A log read whole is read as it
// was at its open: its size then is the size SQLite sees, so a writer's later frames do not make
// SQLite rebuild its index again and again; and it is compared at the close. A log whose header
// is not a log header (its magic number, version, page size or checksum) is read as an empty
// log, as SQLite reads past it anyway.
//
// A journal that SQLite finds hot is therefore never rolled back: a read-only connection
// answers SQLITE_READONLY_ROLLBACK instead. Committed frames of a log are read from the log.
#pragma once

#include <sqlite3.h>

#include <string>

namespace pyx {

// What the file system saw while one connection read the database (cleared by BeginRead).
struct ReadAccount {
  bool unlocked = false;     // a lock could not be had: the files' facts were compared instead
  bool logBeside = false;    // an immutable open found a journal or log beside the database
  bool busy = false;         // a writer's lock kept the read out
  bool changed = false;      // the files changed between open and close
  bool writersIndex = false; // the log was read through the writer's index (log_index_copy.h)
  const char* what = "";     // what changed, for diagnostics ("database", "log header", ...)
};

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
  // name followed by "-journal" and "-wal". Answers SQLite's result code (SQLITE_OK_SYMLINK where
  // the path went through a symbolic link). May throw
  // std::bad_alloc.
  int FullPathname(const char* path, std::string& full);

  void BeginRead() { account_ = ReadAccount{}; }
  const ReadAccount& account() const { return account_; }
  ReadAccount& account() { return account_; }

  sqlite3_vfs* base() const { return base_; }
  // The file system as SQLite holds it, for a file system registered over this one that forwards
  // its requests to these methods (OpenRecordingDatabase's `through`).
  sqlite3_vfs* methods() { return &vfs_; }

private:
  sqlite3_vfs vfs_{};
  sqlite3_vfs* base_ = nullptr;
  ReadAccount account_;
  char name_[48] = {};
  bool registered_ = false;
};

} // namespace pyx
