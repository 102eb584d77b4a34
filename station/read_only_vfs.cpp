#include "station/read_only_vfs.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "platform/read_only_file.h"

namespace pyx {

namespace {

// ---- SQLite's lock bytes and log header --------------------------------------------------------
// clang-format off
//
//   file        offset                 bytes  lock                 taken by
//   database    0x40000000 (pending)       1  shared, for a moment a reader on its way to shared;
//                                             exclusive: a writer waiting for readers to go
//   database    0x40000001 (reserved)      1  exclusive            a writer preparing a change
//   database    0x40000002 (shared)      510  shared               every reader;
//                                             exclusive: a writer changing the file
//   -shm        120 + k                    1  shared / exclusive   the log index's lock k (3: the
//                                             reader of the database's own pages, which keeps
//                                             a checkpoint from copying the log into it)
//
//   log header  offset  bytes  field
//               0       4      magic, 0x377f0682 or 0x377f0683 (big-endian checksums)
//               4       4      format version
//               8       4      page size, a power of two from 512 to 65536
//               12      4      checkpoint sequence number
//               16      8      salts
//               24      8      checksum of bytes 0 to 23
//
// clang-format on
constexpr std::uint64_t kPendingByte = 0x40000000;
constexpr std::uint64_t kReservedByte = kPendingByte + 1;
constexpr std::uint64_t kSharedFirst = kPendingByte + 2;
constexpr std::uint64_t kSharedSize = 510;
constexpr std::uint64_t kIndexLockBase = 120;
constexpr int kDatabaseReaderLock = 3;

constexpr std::size_t kLogHeaderBytes = 32;
constexpr std::uint32_t kLogMagic = 0x377f0682;

// The database header's bytes the comparison of facts looks at: the read and write versions
// (2 in write-ahead log mode) and the change counter, which a writer in rollback mode raises in
// page 1 before it writes any other page of a change.
constexpr std::size_t kDatabaseHeaderBytes = 100;
constexpr std::size_t kReadVersionAt = 18;
constexpr std::size_t kChangeCounterAt = 24;
constexpr unsigned char kLogMode = 2;

std::uint32_t BigEndian32(const unsigned char* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

std::uint32_t LittleEndian32(const unsigned char* p) {
  return std::uint32_t{p[3]} << 24 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[1]} << 8 | p[0];
}

// Whether SQLite would read frames behind this header; a header it rejects makes it read the
// database alone. (A header of an unknown version is not rejected here: SQLite refuses to open
// such a log, and so the database.)
bool IsLogHeader(const unsigned char* h) {
  const std::uint32_t magic = BigEndian32(h);
  const std::uint32_t pageSize = BigEndian32(h + 8);
  if ((magic & ~1u) != kLogMagic || (pageSize & (pageSize - 1)) != 0 || pageSize < 512 ||
      pageSize > 65536) {
    return false;
  }
  const bool bigEndian = (magic & 1u) != 0;
  std::uint32_t s1 = 0;
  std::uint32_t s2 = 0;
  for (std::size_t i = 0; i < 24; i += 8) {
    s1 += (bigEndian ? BigEndian32(h + i) : LittleEndian32(h + i)) + s2;
    s2 += (bigEndian ? BigEndian32(h + i + 4) : LittleEndian32(h + i + 4)) + s1;
  }
  return s1 == BigEndian32(h + 24) && s2 == BigEndian32(h + 28);
}

// ---- what SQLite holds for an open file --------------------------------------------------------

enum class Role { kDatabase, kJournal, kLog };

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
  // The database: its facts at the open, when they are to be compared at the close, whether the
  // read is unprotected by locks somewhere, and the -shm file on which shared locks of the log's
  // index are taken.
  bool compareFacts = false;
  Facts atOpen;
  bool unprotected = false;
  ReadOnlyFile logIndex;
  bool logIndexTried = false;
  std::uint32_t logIndexLocks = 0; // the index locks held in the system, one bit each
  std::uint32_t heldToClose = 0;   // those of them taken at the open, kept to the close
  // The log: its size and header at the open, and whether SQLite reads it as empty.
  std::uint64_t logSize = 0;
  unsigned char logHeader[kLogHeaderBytes] = {};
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
void CompareFactsAtClose(DatabaseFile& d) {
  if (!d.compareFacts) return;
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

// A log is compared at its close: a writer that starts the log anew writes a new header (new
// salts) before it writes over any frame, and never makes the log shorter but so.
void CompareLogAtClose(DatabaseFile& d) {
  unsigned char header[kLogHeaderBytes] = {};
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
  if (d.vfs->Fails(VfsFaults::Kind::kRead)) return SQLITE_IOERR_READ;
  auto* out = static_cast<unsigned char*>(buffer);
  const auto wanted = static_cast<std::size_t>(amount);
  // The log is read as it was at its open: nothing past its size then, nothing at all when
  // SQLite would find no frame behind its header.
  std::size_t count = wanted;
  if (d.role == Role::kLog) {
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
  if (d.role == Role::kLog && offset < static_cast<sqlite3_int64>(kLogHeaderBytes)) {
    const auto at = static_cast<std::size_t>(offset);
    std::memcpy(out, d.logHeader + at, std::min(done, kLogHeaderBytes - at));
  }
  if (d.vfs->Fails(VfsFaults::Kind::kShortRead) && done > 0) done = done / 2;
  if (done == wanted) return SQLITE_OK;
  // A short read is the file's end, and SQLite reads on with zeros for the rest. Bytes the file
  // holds but did not deliver are a failed read: SQLite would take the zeros for content.
  std::uint64_t size = 0;
  if (d.role == Role::kLog
          ? done < count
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
  if (d.vfs->Fails(VfsFaults::Kind::kFileSize)) return SQLITE_IOERR_FSTAT;
  if (d.role == Role::kLog) {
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

// The log's index is never taken from (or made in) a -shm file: SQLite then builds it in its own
// memory from the log, as for shared memory it cannot write.
int ShmMap(sqlite3_file*, int, int, int, void volatile** region) {
  *region = nullptr;
  return SQLITE_READONLY_CANTINIT;
}

// Shared locks of the log's index, taken on the -shm file where one lies (slots already held are
// kept): SQLITE_BUSY_RECOVERY while a writer holds one of them exclusively, which ends the read
// at once (SQLITE_BUSY would have SQLite retry with sleeps of its own, for seconds) and has the
// station reader start it again after a short pause. Without a -shm file, or where it takes no
// locks, nothing is locked and the read is unprotected.
int TakeIndexLocks(DatabaseFile& d, int offset, int n) {
  const std::uint32_t bits = ((1u << n) - 1) << offset;
  if ((d.logIndexLocks & bits) == bits) return SQLITE_OK;
  if (!d.logIndexTried) {
    d.logIndexTried = true;
    try {
      d.logIndex.Open(Beside(d.name, "-shm").c_str());
    } catch (const std::bad_alloc&) {
      return SQLITE_IOERR_NOMEM;
    }
  }
  std::uint64_t size = 0;
  if (!d.logIndex.Size(size)) { // a -shm file that cannot be opened is none
    d.unprotected = true;
    return SQLITE_OK;
  }
  switch (d.logIndex.TryLock(kIndexLockBase + static_cast<std::uint64_t>(offset),
                             static_cast<std::uint64_t>(n), RangeLock::kShared)) {
  case LockAnswer::kHeld:
    d.logIndexLocks |= bits;
    return SQLITE_OK;
  case LockAnswer::kBusy:
    d.vfs->account().busy = true;
    return SQLITE_BUSY_RECOVERY;
  case LockAnswer::kUnavailable:
    d.unprotected = true;
    return SQLITE_OK;
  }
  return SQLITE_OK;
}

// Exclusive locks of the index concern the index in SQLite's own memory, which no one else sees:
// granted. Shared ones keep writers from the log and the database: taken on the -shm file.
int ShmLock(sqlite3_file* f, int offset, int n, int flags) {
  DatabaseFile& d = Of(f);
  if ((flags & SQLITE_SHM_UNLOCK) != 0) {
    // The lock taken at the open stays to the close, whatever SQLite gives back on its way.
    const std::uint32_t bits = (((1u << n) - 1) << offset) & ~d.heldToClose;
    for (int k = offset; k < offset + n; ++k) {
      if ((d.logIndexLocks & bits & (1u << k)) != 0) d.logIndex.Unlock(kIndexLockBase + k, 1);
    }
    d.logIndexLocks &= ~bits;
    return SQLITE_OK;
  }
  if ((flags & SQLITE_SHM_SHARED) == 0) return SQLITE_OK;
  return TakeIndexLocks(d, offset, n);
}

void ShmBarrier(sqlite3_file*) {
  std::atomic_thread_fence(std::memory_order_seq_cst);
}

int ShmUnmap(sqlite3_file* f, int) {
  DatabaseFile& d = Of(f);
  d.logIndex.Close();
  d.logIndexLocks = 0;
  d.heldToClose = 0;
  d.logIndexTried = false;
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
  d.logReadAsEmpty = done == sizeof d.logHeader && !IsLogHeader(d.logHeader);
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
      // Read with SQLite's own locks. The lock of the reader of the database's own pages is taken
      // on the log's index at once, before SQLite reads the log into its index (where SQLite
      // would take it only afterwards), so that from now on no checkpoint copies the log into
      // the database; the facts now are compared at the close.
      d->compareFacts = true;
      if (RegularFileExists(Beside(name, "-wal").c_str())) {
        rc = TakeIndexLocks(*d, kDatabaseReaderLock, 1);
        d->heldToClose = d->logIndexLocks;
      }
      if (rc == SQLITE_OK && !TakeFacts(*d, d->atOpen)) rc = SQLITE_IOERR_FSTAT;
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

int Access(sqlite3_vfs* vfs, const char* name, int flags, int* result) {
  if (VfsOf(vfs).Fails(VfsFaults::Kind::kAccess)) return SQLITE_IOERR_ACCESS;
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

bool ReadOnlyVfs::Fails(VfsFaults::Kind kind) {
  if (faults_ == nullptr || faults_->kind != kind) return false;
  return ++faults_->calls == faults_->failAt;
}

} // namespace pyx
