#include "station/read_only_vfs.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "platform/read_only_file.h"
#include "station/log_format.h"
#include "station/log_index_copy.h"

namespace pyx {

namespace {

// ---- SQLite's lock bytes ------------------------------------------------------------------------
//
//   file        offset                 bytes  lock                 taken by
//   database    0x40000000 (pending)       1  shared, for a moment a reader on its way to shared;
//                                             exclusive: a writer waiting for readers to go
//   database    0x40000001 (reserved)      1  exclusive            a writer preparing a change
//   database    0x40000002 (shared)      510  shared               every reader;
//                                             exclusive: a writer changing the file
//   -shm        120 + k                    1  shared / exclusive   the log index's lock k
//                                                                  (log_format.h)
constexpr std::uint64_t kPendingByte = 0x40000000;
constexpr std::uint64_t kReservedByte = kPendingByte + 1;
constexpr std::uint64_t kSharedFirst = kPendingByte + 2;
constexpr std::uint64_t kSharedSize = 510;

// The database header's bytes the comparison of facts looks at: the read and write versions
// (2 in write-ahead log mode) and the change counter, which a writer in rollback mode raises in
// page 1 before it writes any other page of a change.
constexpr std::size_t kDatabaseHeaderBytes = 100;
constexpr std::size_t kReadVersionAt = 18;
constexpr std::size_t kChangeCounterAt = 24;
constexpr unsigned char kLogMode = 2;

// SQLite's own retries of a read that a writer's changes keep from starting run up to about ten
// seconds; past these many lock requests (or whole reads of the log) of one connection the read
// ends, and the station reader starts it again after a pause of its own.
constexpr int kMostIndexLockRequests = 48;
constexpr int kMostWholeLogReads = 2;

// ---- what SQLite holds for an open file --------------------------------------------------------

enum class Role { kDatabase, kJournal, kLog };

// How SQLite reads a log's index: from a copy of the writer's index (and so only the frames it
// needs), or built by SQLite in its own memory from the whole log, as for an index it cannot
// trust.
enum class IndexUse { kUndecided, kWritersIndex, kWholeLog };

// What the files of a database were at one moment, for the comparison of facts.
struct Facts {
  FileFacts database;
  unsigned char counter[4] = {};
  bool journal = false;
  bool log = false;
  bool logIndex = false;
};

struct DatabaseFile {
  sqlite3_file base;
  ReadOnlyFile file;
  ReadOnlyVfs* vfs = nullptr;
  Role role = Role::kDatabase;
  const char* name = nullptr; // SQLite's, valid until the file closes
  int lock = SQLITE_LOCK_NONE;
  bool lockedInSystem = false;
  // The database: its facts at the open, when they are to be compared at the close, and whether
  // the read is unprotected by locks somewhere.
  bool compareFacts = false;
  Facts atOpen;
  bool unprotected = false;
  // The log's index: how it is read (decided at SQLite's first request for it), the copy of the
  // writer's index or, for a log read whole, the -shm file on which the shared lock of the
  // database's reader is taken and kept to the close; requests seen of this connection.
  IndexUse indexUse = IndexUse::kUndecided;
  LogIndexCopy index;
  bool indexTried = false;
  std::uint32_t heldToClose = 0; // index locks kept to the close, one bit each
  int indexLockRequests = 0;
  int wholeLogReads = 0;
  // The log: its size and header at the open, and whether SQLite reads it as empty.
  std::uint64_t logSize = 0;
  unsigned char logHeader[log_format::kLogHeaderBytes] = {};
  bool logReadAsEmpty = false;
};

DatabaseFile& Of(sqlite3_file* f) {
  return *reinterpret_cast<DatabaseFile*>(f);
}

ReadOnlyVfs& VfsOf(sqlite3_vfs* vfs) {
  return *static_cast<ReadOnlyVfs*>(vfs->pAppData);
}

// "<database>-journal", "-wal", "-shm". May throw std::bad_alloc.
std::string Beside(const char* database, const char* suffix) {
  return std::string(database) + suffix;
}

// SQLite's shared lock: the pending byte for a moment (a writer that waits for readers to leave
// holds it exclusively), then the shared range. SQLITE_BUSY while a writer holds either; where
// the system takes no locks, the read goes on unlocked (ReadAccount::unlocked).
int TakeSharedLock(DatabaseFile& d) {
  LockAnswer answer = d.file.TryLock(kPendingByte, 1, RangeLock::kShared);
  if (answer == LockAnswer::kHeld) {
    answer = d.file.TryLock(kSharedFirst, kSharedSize, RangeLock::kShared);
    d.file.Unlock(kPendingByte, 1);
  }
  switch (answer) {
  case LockAnswer::kHeld:
    d.lockedInSystem = true;
    break;
  case LockAnswer::kBusy:
    d.vfs->account().busy = true;
    return SQLITE_BUSY;
  case LockAnswer::kUnavailable:
    d.vfs->account().unlocked = true;
    break;
  }
  return SQLITE_OK;
}

// The facts of the database's files now; false when they cannot be had.
bool TakeFacts(DatabaseFile& d, Facts& facts) {
  if (!d.file.Facts(facts.database)) return false;
  unsigned char header[kDatabaseHeaderBytes] = {};
  std::size_t done = 0;
  if (!d.file.ReadAt(0, header, sizeof header, done)) return false;
  std::memcpy(facts.counter, header + kChangeCounterAt, sizeof facts.counter);
  facts.journal = RegularFileExists(Beside(d.name, "-journal").c_str());
  facts.log = RegularFileExists(Beside(d.name, "-wal").c_str());
  facts.logIndex = RegularFileExists(Beside(d.name, "-shm").c_str());
  return true;
}

void NoteChange(ReadOnlyVfs& vfs, const char* what) {
  if (!vfs.account().changed) vfs.account().what = what;
  vfs.account().changed = true;
}

// ---- the file's methods ------------------------------------------------------------------------

// At the close of the database, its facts are compared with what they were at the open; which
// of journal, log and -shm lie beside it only where the read was not protected by locks (a
// writer that holds only the reserved lock may make or remove its journal meanwhile, and that
// changes nothing that was read). Every lock goes with the file.
// A read through the writer's index is protected by SQLite's own locks on it instead: the
// checkpoints they let happen meanwhile change the database but nothing the read sees.
void CompareFactsAtClose(DatabaseFile& d) {
  if (!d.compareFacts || d.vfs->account().writersIndex) return;
  Facts now;
  if (!TakeFacts(d, now)) {
    NoteChange(*d.vfs, "database facts unreadable");
  } else if (!(now.database == d.atOpen.database) ||
             std::memcmp(now.counter, d.atOpen.counter, sizeof now.counter) != 0) {
    NoteChange(*d.vfs, "database");
  } else if ((d.vfs->account().unlocked || d.unprotected) &&
             (now.journal != d.atOpen.journal || now.log != d.atOpen.log ||
              now.logIndex != d.atOpen.logIndex)) {
    NoteChange(*d.vfs, "journal or log beside the database");
  }
}

// A log read whole is compared at its close: a writer that starts the log anew writes a new
// header (new salts) before it writes over any frame, and never makes the log shorter but so.
void CompareLogAtClose(DatabaseFile& d) {
  if (d.vfs->account().writersIndex) return;
  unsigned char header[log_format::kLogHeaderBytes] = {};
  std::size_t done = 0;
  std::uint64_t size = 0;
  if (!d.file.ReadAt(0, header, sizeof header, done) || !d.file.Size(size)) {
    NoteChange(*d.vfs, "log unreadable");
  } else if (size < d.logSize || std::memcmp(header, d.logHeader, sizeof header) != 0) {
    NoteChange(*d.vfs, "log header");
  }
}

int Close(sqlite3_file* f) {
  DatabaseFile& d = Of(f);
  try {
    if (d.role == Role::kDatabase) CompareFactsAtClose(d);
    if (d.role == Role::kLog) CompareLogAtClose(d);
  } catch (const std::bad_alloc&) {
    NoteChange(*d.vfs, "out of memory at the close");
  }
  d.~DatabaseFile(); // closing the files gives back every lock taken through them
  f->pMethods = nullptr;
  return SQLITE_OK;
}

int Read(sqlite3_file* f, void* buffer, int amount, sqlite3_int64 offset) {
  DatabaseFile& d = Of(f);
  auto* out = static_cast<unsigned char*>(buffer);
  const auto wanted = static_cast<std::size_t>(amount);
  // A log read whole is read as it was at its open: nothing past its size then, nothing at all
  // when SQLite would find no frame behind its header. Through the writer's index it is read as
  // it is: the index names only frames the log holds.
  const bool asAtOpen = d.role == Role::kLog && !d.vfs->account().writersIndex;
  std::size_t count = wanted;
  if (asAtOpen) {
    const std::uint64_t end = d.logReadAsEmpty ? 0 : d.logSize;
    const auto at = static_cast<std::uint64_t>(offset);
    count = offset < 0 || at >= end
                ? 0
                : static_cast<std::size_t>(std::min<std::uint64_t>(end - at, wanted));
  }
  std::size_t done = 0;
  if (offset < 0 || !d.file.ReadAt(static_cast<std::uint64_t>(offset), out, count, done)) {
    return SQLITE_IOERR_READ;
  }
  // The header too is the one of the open: SQLite compares the salts of the index it built with
  // the header again and again, and a writer that starts the log anew would have it rebuild the
  // index, and sleep, for seconds. A log started anew is found by its header at the close.
  constexpr std::size_t kHeader = log_format::kLogHeaderBytes;
  if (asAtOpen && offset < static_cast<sqlite3_int64>(kHeader)) {
    const auto at = static_cast<std::size_t>(offset);
    std::memcpy(out, d.logHeader + at, std::min(done, kHeader - at));
  }
  if (done == wanted) return SQLITE_OK;
  // A short read is the file's end, and SQLite reads on with zeros for the rest. Bytes the file
  // holds but did not deliver are a failed read: SQLite would take the zeros for content.
  std::uint64_t size = 0;
  if (asAtOpen ? done < count
               : d.file.Size(size) && size >= static_cast<std::uint64_t>(offset) + wanted) {
    return SQLITE_IOERR_READ;
  }
  // SQLite relies on the unread rest being zeros.
  std::memset(out + done, 0, wanted - done);
  return SQLITE_IOERR_SHORT_READ;
}

int Write(sqlite3_file*, const void*, int, sqlite3_int64) {
  return SQLITE_READONLY;
}

int Truncate(sqlite3_file*, sqlite3_int64) {
  return SQLITE_READONLY;
}

int Sync(sqlite3_file*, int) {
  return SQLITE_OK; // nothing was ever written
}

int FileSize(sqlite3_file* f, sqlite3_int64* size) {
  DatabaseFile& d = Of(f);
  if (d.role == Role::kLog && !d.vfs->account().writersIndex) {
    *size = d.logReadAsEmpty ? 0 : static_cast<sqlite3_int64>(d.logSize);
    return SQLITE_OK;
  }
  std::uint64_t s = 0;
  if (!d.file.Size(s)) return SQLITE_IOERR_FSTAT;
  *size = static_cast<sqlite3_int64>(s);
  return SQLITE_OK;
}

// Only the shared lock is ever taken: a read-only connection asks for no more, and nothing above
// it is granted. Where the system takes no locks, the read goes on unlocked and its files'
// facts are compared at the close.
int Lock(sqlite3_file* f, int level) {
  DatabaseFile& d = Of(f);
  if (level > SQLITE_LOCK_SHARED) return SQLITE_BUSY;
  if (level == SQLITE_LOCK_SHARED && d.lock == SQLITE_LOCK_NONE) {
    const int rc = TakeSharedLock(d);
    if (rc != SQLITE_OK) return rc;
  }
  d.lock = level;
  return SQLITE_OK;
}

int Unlock(sqlite3_file* f, int level) {
  DatabaseFile& d = Of(f);
  if (level == SQLITE_LOCK_NONE && d.lockedInSystem) {
    d.file.Unlock(kSharedFirst, kSharedSize);
    d.lockedInSystem = false;
  }
  d.lock = level;
  return SQLITE_OK;
}

// A journal is hot (left by a program that stopped in a change) only when no writer holds the
// reserved byte; where that cannot be asked, it counts as hot and the read is refused.
int CheckReservedLock(sqlite3_file* f, int* reserved) {
  bool locked = false;
  *reserved = Of(f).file.LockedElsewhere(kReservedByte, 1, locked) && locked ? 1 : 0;
  return SQLITE_OK;
}

int FileControl(sqlite3_file*, int, void*) {
  return SQLITE_NOTFOUND;
}

int SectorSize(sqlite3_file*) {
  return 4096;
}

int DeviceCharacteristics(sqlite3_file*) {
  return 0;
}

// Shared locks of the log's index for a log read whole, taken on the -shm file where one lies
// (slots already held are kept): SQLITE_BUSY_RECOVERY while a writer holds one of them
// exclusively, which ends the read at once (SQLITE_BUSY would have SQLite retry with sleeps of its
// own, for seconds) and has the station reader start it again after a short pause. Without a
// -shm file, or where it takes no locks, nothing is locked and the read is unprotected.
int TakeIndexLocks(DatabaseFile& d, int offset, int n) {
  if (!d.indexTried) {
    d.indexTried = true;
    try {
      d.index.Open(Beside(d.name, "-shm").c_str());
    } catch (const std::bad_alloc&) {
      return SQLITE_IOERR_NOMEM;
    }
  }
  if (!d.index.IsOpen()) { // a -shm file that cannot be opened is none
    d.unprotected = true;
    return SQLITE_OK;
  }
  for (int slot = offset; slot < offset + n; ++slot) {
    switch (d.index.LockShared(slot)) {
    case LockAnswer::kHeld:
      break;
    case LockAnswer::kBusy:
      d.vfs->account().busy = true;
      return SQLITE_BUSY_RECOVERY;
    case LockAnswer::kUnavailable:
      d.unprotected = true;
      return SQLITE_OK;
    }
  }
  return SQLITE_OK;
}

// How the log's index is read, decided at SQLite's first request for it. The writer's index, where
// it describes the log (LogIndexCopy): SQLite then reads only the frames it needs, under reader
// locks it takes itself for as long as it reads. Otherwise SQLite builds the index from the whole
// log, which is read as it was at its open, under the lock that keeps checkpoints out, taken now
// and kept to the close. A writer at work on an index that does not describe the log yet ends
// the read for a pause, as a writer's lock does.
int DecideIndexUse(DatabaseFile& d) {
  if (!d.indexTried) {
    d.indexTried = true;
    d.index.Open(Beside(d.name, "-shm").c_str());
  }
  if (d.index.IsOpen() && d.lockedInSystem && d.index.TakesLocks()) {
    bool outOfMemory = false;
    switch (d.index.Examine(Beside(d.name, "-wal").c_str(), outOfMemory)) {
    case LogIndexCopy::Verdict::kUsable:
      d.indexUse = IndexUse::kWritersIndex;
      d.vfs->account().writersIndex = true;
      return SQLITE_OK;
    case LogIndexCopy::Verdict::kWriterAtWork:
      d.vfs->account().busy = true;
      return SQLITE_BUSY_RECOVERY;
    case LogIndexCopy::Verdict::kUnusable:
      if (outOfMemory) return SQLITE_IOERR_NOMEM;
      break;
    }
  }
  d.indexUse = IndexUse::kWholeLog;
  const int rc = TakeIndexLocks(d, log_format::kDatabaseReaderLock, 1);
  if (d.index.Holds(log_format::kDatabaseReaderLock)) {
    d.heldToClose = 1u << log_format::kDatabaseReaderLock;
  }
  return rc;
}

// SQLITE_READONLY with the copy of the writer's index region, or SQLITE_READONLY_CANTINIT for a
// log read whole: SQLite then builds the index in its own memory, as for shared memory it cannot
// trust. Nothing is ever mapped from the -shm file, nor made or written there.
int ShmMap(sqlite3_file* f, int region, int, int, void volatile** pointer) {
  DatabaseFile& d = Of(f);
  *pointer = nullptr;
  if (region < 0) return SQLITE_IOERR_SHMMAP;
  if (d.indexUse == IndexUse::kUndecided) {
    try {
      const int rc = DecideIndexUse(d);
      if (rc != SQLITE_OK) return rc;
    } catch (const std::bad_alloc&) {
      return SQLITE_IOERR_NOMEM;
    }
  }
  if (d.indexUse == IndexUse::kWholeLog) {
    // SQLite asks twice for each whole read of the log: to begin it and to see that the index is
    // still not to be trusted. A log made anew again and again under the read ends it.
    if (++d.wholeLogReads > 2 * kMostWholeLogReads) {
      NoteChange(*d.vfs, "log");
      return SQLITE_IOERR_SHMMAP;
    }
    return SQLITE_READONLY_CANTINIT;
  }
  bool outOfMemory = false;
  unsigned char* copy = d.index.Region(static_cast<std::uint32_t>(region), outOfMemory);
  if (copy == nullptr) {
    if (outOfMemory) return SQLITE_IOERR_NOMEM;
    NoteChange(*d.vfs, "log index");
    return SQLITE_IOERR_SHMMAP;
  }
  *pointer = copy;
  return SQLITE_READONLY;
}

// Through the writer's index, the reader's lock that keeps its copy true is held already
// (LogIndexCopy): every reader's lock SQLite asks for is granted on its strength. The writer's,
// checkpointer's and recovery locks, which SQLite asks for only to see whether a writer is at work
// on a torn index, are asked of the -shm file; nothing above shared is granted. A read that asks
// again and again is ended for a pause of the station reader's.
int LockWritersIndex(DatabaseFile& d, int offset, int n) {
  if (++d.indexLockRequests > kMostIndexLockRequests) {
    NoteChange(*d.vfs, "log index");
    return SQLITE_BUSY_RECOVERY;
  }
  for (int slot = offset; slot < offset + n && slot < log_format::kDatabaseReaderLock; ++slot) {
    const LockAnswer answer = d.index.LockShared(slot);
    if (answer == LockAnswer::kHeld) continue;
    for (int k = offset; k < slot; ++k)
      d.index.Unlock(k);
    return SQLITE_BUSY; // SQLite's own way with a writer at work
  }
  return SQLITE_OK;
}

int ShmLock(sqlite3_file* f, int offset, int n, int flags) {
  DatabaseFile& d = Of(f);
  if ((flags & SQLITE_SHM_UNLOCK) != 0) {
    // The lock taken for a log read whole, and the reader's lock of a copy of the writer's index,
    // stay to the close, whatever SQLite gives back.
    for (int slot = offset; slot < offset + n; ++slot) {
      const bool keptForCopy =
          d.indexUse == IndexUse::kWritersIndex && slot >= log_format::kDatabaseReaderLock;
      if ((d.heldToClose & (1u << slot)) == 0 && !keptForCopy) d.index.Unlock(slot);
    }
    return SQLITE_OK;
  }
  const bool shared = (flags & SQLITE_SHM_SHARED) != 0;
  if (d.indexUse == IndexUse::kWritersIndex) {
    return shared ? LockWritersIndex(d, offset, n) : SQLITE_BUSY;
  }
  if (!shared) return SQLITE_OK;
  return TakeIndexLocks(d, offset, n);
}

void ShmBarrier(sqlite3_file*) {
  std::atomic_thread_fence(std::memory_order_seq_cst);
}

int ShmUnmap(sqlite3_file* f, int) {
  DatabaseFile& d = Of(f);
  d.index.Close();
  d.heldToClose = 0;
  d.indexTried = false;
  d.indexUse = IndexUse::kUndecided;
  return SQLITE_OK;
}

const sqlite3_io_methods kFileMethods = {
    .iVersion = 2,
    .xClose = Close,
    .xRead = Read,
    .xWrite = Write,
    .xTruncate = Truncate,
    .xSync = Sync,
    .xFileSize = FileSize,
    .xLock = Lock,
    .xUnlock = Unlock,
    .xCheckReservedLock = CheckReservedLock,
    .xFileControl = FileControl,
    .xSectorSize = SectorSize,
    .xDeviceCharacteristics = DeviceCharacteristics,
    .xShmMap = ShmMap,
    .xShmLock = ShmLock,
    .xShmBarrier = ShmBarrier,
    .xShmUnmap = ShmUnmap,
    .xFetch = nullptr,
    .xUnfetch = nullptr,
};

// ---- opening -----------------------------------------------------------------------------------

// An immutable database is locked from its open to its close (SQLite takes no lock on it). With
// the lock held, no journal or log may lie beside it, or SQLite must look at them: the open is
// refused with logBeside, to be made again without immutability.
int OpenImmutable(DatabaseFile& d) {
  const int rc = TakeSharedLock(d);
  if (rc != SQLITE_OK) return rc;
  ReadAccount& account = d.vfs->account();
  if (RegularFileExists(Beside(d.name, "-journal").c_str()) ||
      RegularFileExists(Beside(d.name, "-wal").c_str())) {
    account.logBeside = true;
    return SQLITE_BUSY;
  }
  // A database in write-ahead log mode may gain a log, and a checkpoint, while it is read: its
  // facts are compared at the close, as where no lock can be had.
  unsigned char header[kDatabaseHeaderBytes] = {};
  std::size_t done = 0;
  if (!d.file.ReadAt(0, header, sizeof header, done)) return SQLITE_IOERR_READ;
  if (done > kReadVersionAt && header[kReadVersionAt] == kLogMode) d.unprotected = true;
  d.compareFacts = account.unlocked || d.unprotected;
  if (d.compareFacts && !TakeFacts(d, d.atOpen)) return SQLITE_IOERR_FSTAT;
  return SQLITE_OK;
}

int OpenLog(DatabaseFile& d) {
  std::size_t done = 0;
  if (!d.file.Size(d.logSize) || !d.file.ReadAt(0, d.logHeader, sizeof d.logHeader, done)) {
    return SQLITE_IOERR_READ;
  }
  log_format::LogHeader parsed;
  d.logReadAsEmpty = done == sizeof d.logHeader && !log_format::ReadLogHeader(d.logHeader, parsed);
  return SQLITE_OK;
}

constexpr int kReadableFiles = SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_MAIN_JOURNAL | SQLITE_OPEN_WAL;
constexpr int kWriteFlags =
    SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_EXCLUSIVE | SQLITE_OPEN_DELETEONCLOSE;

int Open(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
  f->pMethods = nullptr; // no method table: SQLite does not close a file that failed to open
  if (name == nullptr || (flags & kReadableFiles) == 0) return SQLITE_CANTOPEN;
  auto* d = new (f) DatabaseFile();
  d->vfs = &VfsOf(vfs);
  d->name = name;
  d->role = (flags & SQLITE_OPEN_MAIN_DB) != 0 ? Role::kDatabase
            : (flags & SQLITE_OPEN_WAL) != 0   ? Role::kLog
                                               : Role::kJournal;
  int rc = SQLITE_OK;
  try {
    if (!d->file.Open(name)) {
      rc = SQLITE_CANTOPEN;
    } else if (d->role == Role::kLog) {
      rc = OpenLog(*d);
    } else if (d->role == Role::kDatabase && sqlite3_uri_boolean(name, "immutable", 0) != 0) {
      rc = OpenImmutable(*d);
    } else if (d->role == Role::kDatabase) {
      // Read with SQLite's own locks; how the log's index is read is decided when SQLite first
      // asks for it (DecideIndexUse). The facts now are compared at the close.
      d->compareFacts = true;
      if (!TakeFacts(*d, d->atOpen)) rc = SQLITE_IOERR_FSTAT;
    }
  } catch (const std::bad_alloc&) {
    rc = SQLITE_IOERR_NOMEM;
  }
  if (rc != SQLITE_OK) {
    d->~DatabaseFile();
    return rc;
  }
  f->pMethods = &kFileMethods;
  if (outFlags != nullptr) *outFlags = (flags & ~kWriteFlags) | SQLITE_OPEN_READONLY;
  return SQLITE_OK;
}

// SQLite deletes nothing through a read-only connection except a journal or log beside a
// database of zero pages, which it then takes for the leftover of an earlier file of that name
// and reads on without. The file stays where it is; SQLite reads on just the same.
int Delete(sqlite3_vfs*, const char*, int) {
  return SQLITE_OK;
}

int Access(sqlite3_vfs*, const char* name, int flags, int* result) {
  if (flags == SQLITE_ACCESS_READWRITE) {
    *result = 0;
    return SQLITE_OK;
  }
  try {
    *result = RegularFileExists(name) ? 1 : 0;
  } catch (const std::bad_alloc&) {
    return SQLITE_IOERR_NOMEM;
  }
  return SQLITE_OK;
}

int ResolvePathname(sqlite3_vfs* vfs, const char* name, int size, char* out) {
  sqlite3_vfs* base = VfsOf(vfs).base();
  return base->xFullPathname(base, name, size, out);
}

// No code is ever loaded from outside the plug-in.
void* DlOpen(sqlite3_vfs*, const char*) {
  return nullptr;
}

void DlError(sqlite3_vfs*, int size, char* message) {
  if (size > 0) std::snprintf(message, static_cast<std::size_t>(size), "no extension loading");
}

void (*DlSym(sqlite3_vfs*, void*, const char*))(void) {
  return nullptr;
}

void DlClose(sqlite3_vfs*, void*) {}

int Randomness(sqlite3_vfs* vfs, int size, char* out) {
  sqlite3_vfs* base = VfsOf(vfs).base();
  return base->xRandomness(base, size, out);
}

int Sleep(sqlite3_vfs* vfs, int microseconds) {
  sqlite3_vfs* base = VfsOf(vfs).base();
  return base->xSleep(base, microseconds);
}

int CurrentTime(sqlite3_vfs* vfs, double* now) {
  sqlite3_vfs* base = VfsOf(vfs).base();
  return base->xCurrentTime(base, now);
}

int GetLastError(sqlite3_vfs*, int, char*) {
  return 0;
}

int CurrentTimeInt64(sqlite3_vfs* vfs, sqlite3_int64* now) {
  sqlite3_vfs* base = VfsOf(vfs).base();
  if (base->iVersion >= 2 && base->xCurrentTimeInt64 != nullptr) {
    return base->xCurrentTimeInt64(base, now);
  }
  double days = 0;
  const int rc = base->xCurrentTime(base, &days);
  *now = static_cast<sqlite3_int64>(days * 86400000.0);
  return rc;
}

} // namespace

ReadOnlyVfs::ReadOnlyVfs() {
  std::snprintf(name_, sizeof name_, "pyx-read-only-%p", static_cast<void*>(this));
  vfs_.iVersion = 2;
  vfs_.szOsFile = static_cast<int>(sizeof(DatabaseFile));
  vfs_.zName = name_;
  vfs_.pAppData = this;
  vfs_.xOpen = Open;
  vfs_.xDelete = Delete;
  vfs_.xAccess = Access;
  vfs_.xFullPathname = ResolvePathname;
  vfs_.xDlOpen = DlOpen;
  vfs_.xDlError = DlError;
  vfs_.xDlSym = DlSym;
  vfs_.xDlClose = DlClose;
  vfs_.xRandomness = Randomness;
  vfs_.xSleep = Sleep;
  vfs_.xCurrentTime = CurrentTime;
  vfs_.xGetLastError = GetLastError;
  vfs_.xCurrentTimeInt64 = CurrentTimeInt64;
}

int ReadOnlyVfs::Register() {
  if (registered_) return SQLITE_OK;
  const int rc = sqlite3_initialize();
  if (rc != SQLITE_OK) return rc;
  // Names and the longest path come from SQLite's own file system; on Windows the one that
  // takes paths of any length.
  sqlite3_vfs* base = sqlite3_vfs_find("win32-longpath");
  if (base == nullptr) base = sqlite3_vfs_find(nullptr);
  if (base == nullptr) return SQLITE_ERROR;
  base_ = base;
  vfs_.mxPathname = base->mxPathname;
  const int registered = sqlite3_vfs_register(&vfs_, 0);
  registered_ = registered == SQLITE_OK;
  return registered;
}

void ReadOnlyVfs::Unregister() {
  if (registered_) sqlite3_vfs_unregister(&vfs_);
  registered_ = false;
}

int ReadOnlyVfs::FullPathname(const char* path, std::string& full) {
  full.assign(static_cast<std::size_t>(vfs_.mxPathname) + 1, '\0');
  const int rc = ResolvePathname(&vfs_, path, vfs_.mxPathname + 1, full.data());
  full.resize(rc == SQLITE_OK || rc == SQLITE_OK_SYMLINK ? std::strlen(full.c_str()) : 0);
  return rc;
}

} // namespace pyx
