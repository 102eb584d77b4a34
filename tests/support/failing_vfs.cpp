/*
 * Puts a thin layer between SQLite and a read-only file system so that one chosen request can be
 * made to fail. SQLite finds the layer through the registered vfs_, whose pAppData leads each
 * file-system function back to its FailingVfs. Open places a head in front of the inner file's own
 * bytes and installs kFileMethods; from then on each file call goes from the head to the inner
 * file's methods. Read, FileSize and Access first ask Fails, which counts requests in the
 * VfsFaults shared by all files opened through the object.
 */
#include "tests/support/failing_vfs.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

namespace pyx::test {

namespace {

// SQLite's file of this file system: the read-only file system's own file behind a head.
struct WrappedFile {
  // Must stay the first member: SQLite holds a pointer to it, and Of casts that pointer back to
  // the whole head.
  sqlite3_file base;
  FailingVfs* vfs;
};
// Rounds the head's size up so that the inner file behind it is aligned for any type. With an
// alignment of 16, a head of 16 bytes gives (16 + 15) / 16 * 16 = 16, and one of 24 would give 32.
constexpr std::size_t kFileAt = (sizeof(WrappedFile) + alignof(std::max_align_t) - 1) /
                                alignof(std::max_align_t) * alignof(std::max_align_t);

WrappedFile& Of(sqlite3_file* f) {
  return *reinterpret_cast<WrappedFile*>(f);
}

sqlite3_file* Inner(sqlite3_file* f) {
  return reinterpret_cast<sqlite3_file*>(reinterpret_cast<unsigned char*>(f) + kFileAt);
}

// Needs an inner file whose pMethods is set; Open ensures this by installing kFileMethods only in
// that case.
const sqlite3_io_methods& Methods(sqlite3_file* f) {
  return *Inner(f)->pMethods;
}

FailingVfs& VfsOf(sqlite3_vfs* vfs) {
  return *static_cast<FailingVfs*>(vfs->pAppData);
}

int Close(sqlite3_file* f) {
  const int rc = Methods(f).xClose(Inner(f));
  f->pMethods = nullptr;
  return rc;
}

int Read(sqlite3_file* f, void* buffer, int amount, sqlite3_int64 offset) {
  FailingVfs& vfs = *Of(f).vfs;
  if (vfs.Fails(VfsFaults::Kind::kRead)) return SQLITE_IOERR_READ;
  const int rc = Methods(f).xRead(Inner(f), buffer, amount, offset);
  // Fails comes first in the condition, so a read that went wrong by itself, or asked for nothing,
  // still counts as a request and can use up the failing turn; its own result is then returned.
  if (!vfs.Fails(VfsFaults::Kind::kShortRead) || rc != SQLITE_OK || amount <= 0) return rc;
  // For 5 bytes, half is 2: bytes 0 and 1 stay, and the last 3 become zeros.
  const int half = amount / 2;
  std::memset(static_cast<unsigned char*>(buffer) + half, 0,
              static_cast<std::size_t>(amount - half));
  return SQLITE_IOERR_READ;
}

int Write(sqlite3_file* f, const void* buffer, int amount, sqlite3_int64 offset) {
  return Methods(f).xWrite(Inner(f), buffer, amount, offset);
}

int Truncate(sqlite3_file* f, sqlite3_int64 size) {
  return Methods(f).xTruncate(Inner(f), size);
}

int Sync(sqlite3_file* f, int flags) {
  return Methods(f).xSync(Inner(f), flags);
}

int FileSize(sqlite3_file* f, sqlite3_int64* size) {
  // Returns before forwarding, so *size is left unwritten.
  if (Of(f).vfs->Fails(VfsFaults::Kind::kFileSize)) return SQLITE_IOERR_FSTAT;
  return Methods(f).xFileSize(Inner(f), size);
}

int Lock(sqlite3_file* f, int level) {
  return Methods(f).xLock(Inner(f), level);
}

int Unlock(sqlite3_file* f, int level) {
  return Methods(f).xUnlock(Inner(f), level);
}

int CheckReservedLock(sqlite3_file* f, int* reserved) {
  return Methods(f).xCheckReservedLock(Inner(f), reserved);
}

int FileControl(sqlite3_file* f, int op, void* argument) {
  return Methods(f).xFileControl(Inner(f), op, argument);
}

int SectorSize(sqlite3_file* f) {
  return Methods(f).xSectorSize(Inner(f));
}

int DeviceCharacteristics(sqlite3_file* f) {
  return Methods(f).xDeviceCharacteristics(Inner(f));
}

int ShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** pointer) {
  return Methods(f).xShmMap(Inner(f), region, size, extend, pointer);
}

int ShmLock(sqlite3_file* f, int offset, int n, int flags) {
  return Methods(f).xShmLock(Inner(f), offset, n, flags);
}

void ShmBarrier(sqlite3_file* f) {
  Methods(f).xShmBarrier(Inner(f));
}

int ShmUnmap(sqlite3_file* f, int deleteFlag) {
  return Methods(f).xShmUnmap(Inner(f), deleteFlag);
}

// Version 2 covers the shared-memory methods and stops short of xFetch, so SQLite cannot map pages
// of the file and its content reads come through Read, where they are counted.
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

int Open(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
  sqlite3_vfs* files = VfsOf(vfs).files();
  f->pMethods = nullptr;
  Of(f).vfs = &VfsOf(vfs);
  const int rc = files->xOpen(files, name, Inner(f), flags, outFlags);
  // Tests the inner pMethods rather than rc, because SQLite calls xClose after a failed open too
  // whenever pMethods is set. Left null, it keeps Close from reaching an inner file that has no
  // methods.
  if (Inner(f)->pMethods != nullptr) f->pMethods = &kFileMethods;
  return rc;
}

int Delete(sqlite3_vfs* vfs, const char* name, int syncDirectory) {
  sqlite3_vfs* files = VfsOf(vfs).files();
  // The inner function gets its own sqlite3_vfs; passing vfs would give it this layer's pAppData
  // and szOsFile.
  return files->xDelete(files, name, syncDirectory);
}

int Access(sqlite3_vfs* vfs, const char* name, int flags, int* result) {
  if (VfsOf(vfs).Fails(VfsFaults::Kind::kAccess)) return SQLITE_IOERR_ACCESS;
  sqlite3_vfs* files = VfsOf(vfs).files();
  return files->xAccess(files, name, flags, result);
}

int FullPathname(sqlite3_vfs* vfs, const char* name, int size, char* out) {
  sqlite3_vfs* files = VfsOf(vfs).files();
  return files->xFullPathname(files, name, size, out);
}

void* DlOpen(sqlite3_vfs* vfs, const char* name) {
  sqlite3_vfs* files = VfsOf(vfs).files();
  return files->xDlOpen(files, name);
}

void DlError(sqlite3_vfs* vfs, int size, char* message) {
  sqlite3_vfs* files = VfsOf(vfs).files();
  files->xDlError(files, size, message);
}

// Returns a pointer to a function, hence the nested declarator.
void (*DlSym(sqlite3_vfs* vfs, void* library, const char* symbol))(void) {
  sqlite3_vfs* files = VfsOf(vfs).files();
  return files->xDlSym(files, library, symbol);
}

void DlClose(sqlite3_vfs* vfs, void* library) {
  sqlite3_vfs* files = VfsOf(vfs).files();
  files->xDlClose(files, library);
}

int Randomness(sqlite3_vfs* vfs, int size, char* out) {
  sqlite3_vfs* files = VfsOf(vfs).files();
  return files->xRandomness(files, size, out);
}

int Sleep(sqlite3_vfs* vfs, int microseconds) {
  sqlite3_vfs* files = VfsOf(vfs).files();
  return files->xSleep(files, microseconds);
}

int CurrentTime(sqlite3_vfs* vfs, double* now) {
  sqlite3_vfs* files = VfsOf(vfs).files();
  return files->xCurrentTime(files, now);
}

int GetLastError(sqlite3_vfs* vfs, int size, char* message) {
  sqlite3_vfs* files = VfsOf(vfs).files();
  return files->xGetLastError(files, size, message);
}

int CurrentTimeInt64(sqlite3_vfs* vfs, sqlite3_int64* now) {
  sqlite3_vfs* files = VfsOf(vfs).files();
  return files->xCurrentTimeInt64(files, now);
}

} // namespace

FailingVfs::FailingVfs(ReadOnlyVfs& files, VfsFaults& faults)
    : files_(files.methods()), faults_(faults) {
  // An early return leaves registered_ false, so name() is empty and the destructor unregisters
  // nothing.
  if (files.Register() != SQLITE_OK) return;
  // The object's address keeps names distinct among objects alive at the same time.
  std::snprintf(name_, sizeof name_, "pyx-failing-%p", static_cast<void*>(this));
  vfs_.iVersion = 2;
  // SQLite allocates this many bytes per file, enough for the head and the inner file together.
  vfs_.szOsFile = static_cast<int>(kFileAt) + files_->szOsFile;
  vfs_.mxPathname = files_->mxPathname;
  vfs_.zName = name_;
  vfs_.pAppData = this;
  vfs_.xOpen = Open;
  vfs_.xDelete = Delete;
  vfs_.xAccess = Access;
  vfs_.xFullPathname = FullPathname;
  vfs_.xDlOpen = DlOpen;
  vfs_.xDlError = DlError;
  vfs_.xDlSym = DlSym;
  vfs_.xDlClose = DlClose;
  vfs_.xRandomness = Randomness;
  vfs_.xSleep = Sleep;
  vfs_.xCurrentTime = CurrentTime;
  vfs_.xGetLastError = GetLastError;
  vfs_.xCurrentTimeInt64 = CurrentTimeInt64;
  // The 0 keeps this from becoming the default file system. SQLite stores the pointer, so vfs_ and
  // name_ must stay in place until unregistered.
  registered_ = sqlite3_vfs_register(&vfs_, 0) == SQLITE_OK;
}

FailingVfs::~FailingVfs() {
  if (registered_) sqlite3_vfs_unregister(&vfs_);
}

bool FailingVfs::Fails(VfsFaults::Kind kind) {
  if (faults_.kind != kind) return false;
  // Counts on each call of the matching kind, so ask once per request. With failAt 3, the calls
  // answer false, false, true, then false again; 0 never matches a count that starts at 0.
  return ++faults_.calls == faults_.failAt;
}

} // namespace pyx::test
