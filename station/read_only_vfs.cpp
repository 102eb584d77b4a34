#include "station/read_only_vfs.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>

#include "platform/read_only_file.h"

namespace pyx {

namespace {

// What SQLite holds for an open file: its method table first, then ours.
struct DatabaseFile {
  sqlite3_file base;
  ReadOnlyFile file;
};

ReadOnlyFile& FileOf(sqlite3_file* f) {
  return reinterpret_cast<DatabaseFile*>(f)->file;
}

sqlite3_vfs* BaseOf(sqlite3_vfs* vfs) {
  return static_cast<sqlite3_vfs*>(vfs->pAppData);
}

// ---- the file's methods ------------------------------------------------------------------------

int Close(sqlite3_file* f) {
  FileOf(f).~ReadOnlyFile();
  f->pMethods = nullptr;
  return SQLITE_OK;
}

int Read(sqlite3_file* f, void* buffer, int amount, sqlite3_int64 offset) {
  std::size_t done = 0;
  if (offset < 0 || !FileOf(f).ReadAt(static_cast<std::uint64_t>(offset), buffer,
                                      static_cast<std::size_t>(amount), done)) {
    return SQLITE_IOERR_READ;
  }
  if (done == static_cast<std::size_t>(amount)) return SQLITE_OK;
  // SQLite relies on the unread rest being zeros.
  std::memset(static_cast<unsigned char*>(buffer) + done, 0,
              static_cast<std::size_t>(amount) - done);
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
  std::uint64_t s = 0;
  if (!FileOf(f).Size(s)) return SQLITE_IOERR_FSTAT;
  *size = static_cast<sqlite3_int64>(s);
  return SQLITE_OK;
}

// Locks are granted at once and none is taken from the system: nothing is written here, and as
// no writer is ever seen holding one, a journal beside the database counts as hot, so that a
// change in progress is refused rather than read.
int Lock(sqlite3_file*, int) {
  return SQLITE_OK;
}

int Unlock(sqlite3_file*, int) {
  return SQLITE_OK;
}

int CheckReservedLock(sqlite3_file*, int* reserved) {
  *reserved = 0;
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

int ShmLock(sqlite3_file*, int, int, int) {
  return SQLITE_OK;
}

void ShmBarrier(sqlite3_file*) {
  std::atomic_thread_fence(std::memory_order_seq_cst);
}

int ShmUnmap(sqlite3_file*, int) {
  return SQLITE_OK;
}

const sqlite3_io_methods kFileMethods = {
    2,
    Close,
    Read,
    Write,
    Truncate,
    Sync,
    FileSize,
    Lock,
    Unlock,
    CheckReservedLock,
    FileControl,
    SectorSize,
    DeviceCharacteristics,
    ShmMap,
    ShmLock,
    ShmBarrier,
    ShmUnmap,
    nullptr,
    nullptr,
};

// ---- the file system's methods -----------------------------------------------------------------

constexpr int kReadableFiles = SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_MAIN_JOURNAL | SQLITE_OPEN_WAL;
constexpr int kWriteFlags =
    SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_EXCLUSIVE | SQLITE_OPEN_DELETEONCLOSE;

int Open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
  f->pMethods = nullptr; // no method table: SQLite does not close a file that failed to open
  if (name == nullptr || (flags & kReadableFiles) == 0) return SQLITE_CANTOPEN;
  ReadOnlyFile* file = new (&FileOf(f)) ReadOnlyFile();
  bool opened = false;
  try {
    opened = file->Open(name);
  } catch (const std::bad_alloc&) {
    file->~ReadOnlyFile();
    return SQLITE_IOERR_NOMEM;
  }
  if (!opened) {
    file->~ReadOnlyFile();
    return SQLITE_CANTOPEN;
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
  sqlite3_vfs* base = BaseOf(vfs);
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
  sqlite3_vfs* base = BaseOf(vfs);
  return base->xRandomness(base, size, out);
}

int Sleep(sqlite3_vfs* vfs, int microseconds) {
  sqlite3_vfs* base = BaseOf(vfs);
  return base->xSleep(base, microseconds);
}

int CurrentTime(sqlite3_vfs* vfs, double* now) {
  sqlite3_vfs* base = BaseOf(vfs);
  return base->xCurrentTime(base, now);
}

int GetLastError(sqlite3_vfs*, int, char*) {
  return 0;
}

int CurrentTimeInt64(sqlite3_vfs* vfs, sqlite3_int64* now) {
  sqlite3_vfs* base = BaseOf(vfs);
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
  vfs_.pAppData = base;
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
  full.resize(rc == SQLITE_OK ? std::strlen(full.c_str()) : 0);
  return rc;
}

} // namespace pyx
