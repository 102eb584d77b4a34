#include "station/recording_database.h"

#include "station/database_uri.h"

namespace pyx {

namespace {

// The settings for a database from anywhere: nothing in it runs but plain SQL (no triggers, no
// functions or virtual tables the schema may not use, no extensions), views still read, and
// closing never tries to fold a log into the database.
void ConfigureForUntrustedDatabase(sqlite3* c) {
  sqlite3_db_config(c, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_db_config(c, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  sqlite3_db_config(c, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
  sqlite3_db_config(c, SQLITE_DBCONFIG_ENABLE_VIEW, 1, nullptr);
  sqlite3_db_config(c, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
  sqlite3_db_config(c, SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, 0, nullptr);
  sqlite3_db_config(c, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
}

} // namespace

int OpenRecordingDatabase(const std::string& utf8Path, ReadOnlyVfs& vfs, std::string& uri,
                          sqlite3** connection, const char* through) {
  int rc = vfs.Register();
  if (rc != SQLITE_OK) return rc;
  std::string full;
  // A path through a symbolic link (SQLITE_OK_SYMLINK) is as good as any: the link is followed.
  rc = vfs.FullPathname(utf8Path.c_str(), full);
  if (rc != SQLITE_OK && rc != SQLITE_OK_SYMLINK) return rc;
  // Without a journal or log beside it (under the names SQLite gives them) the database is read
  // as it is, under a shared lock: nothing else looked at. Otherwise the file system refuses the
  // immutable open and SQLite looks at them, read-only.
  for (const bool immutable : {true, false}) {
    uri = DatabaseUri(full, immutable);
    // Read-only, never created: a path that names no file fails here and leaves no file.
    rc = sqlite3_open_v2(uri.c_str(), connection,
                         SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_PRIVATECACHE,
                         through != nullptr ? through : vfs.name());
    if (rc == SQLITE_OK || !immutable || !vfs.account().logBeside) break;
    sqlite3_close(*connection);
    *connection = nullptr;
  }
  if (rc != SQLITE_OK) return rc;
  ConfigureForUntrustedDatabase(*connection);
  return SQLITE_OK;
}

} // namespace pyx
