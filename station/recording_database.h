// Opening a recording database for reading only, as every reader of a .mtb in the product does
// (the plug-in's station reader, the tools): through the read-only file system, as an immutable
// URI under a shared lock when no journal or log lies beside it, with the settings for a
// database from anywhere. What the file system saw (a writer's lock, a change while the database
// was read) is in the file system's ReadAccount once the connection is closed.
#pragma once

#include <sqlite3.h>

#include <string>

#include "station/read_only_vfs.h"

namespace pyx {

// Opens the database at `utf8Path` through `vfs` (registered here when it is not yet) into
// `*connection`, and keeps the URI it was opened by in `uri`. Where `through` names another file
// system registered with SQLite, SQLite opens the database through that one, which reaches the
// database by forwarding to `vfs`'s methods (ReadOnlyVfs::methods); null is `vfs` itself. Answers
// SQLite's result code; on a failure `*connection` may still hold a connection that must be
// closed. May throw std::bad_alloc before anything is opened.
int OpenRecordingDatabase(const std::string& utf8Path, ReadOnlyVfs& vfs, std::string& uri,
                          sqlite3** connection, const char* through = nullptr);

} // namespace pyx
