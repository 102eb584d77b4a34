// DatabaseUri: whatever the path's form, the name SQLite decodes from the URI is exactly the path,
// and the only parameter it carries is the one chosen here. A file system of the test's own
// records what SQLite asks it to open.
#include "station/database_uri.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <string>
#include <vector>

namespace pyx {
namespace {

struct Seen {
  std::string name;
  bool immutable = false;
  std::vector<std::string> keys;
};
Seen g_seen;

int RecordOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int, int*) {
  file->pMethods = nullptr;
  g_seen.name = name;
  g_seen.immutable = sqlite3_uri_boolean(name, "immutable", 0) != 0;
  for (int i = 0; sqlite3_uri_key(name, i) != nullptr; ++i)
    g_seen.keys.emplace_back(sqlite3_uri_key(name, i));
  return SQLITE_CANTOPEN;
}

int KeepPathname(sqlite3_vfs*, const char* name, int size, char* out) {
  std::snprintf(out, static_cast<std::size_t>(size), "%s", name);
  return SQLITE_OK;
}

// What SQLite hands the file system for the URI of `path`.
Seen OpenedName(const std::string& path, bool immutable) {
  static sqlite3_vfs recorder = [] {
    sqlite3_initialize();
    sqlite3_vfs v = *sqlite3_vfs_find(nullptr);
    v.zName = "uri-recorder";
    v.mxPathname = 1024;
    v.xOpen = RecordOpen;
    v.xFullPathname = KeepPathname;
    return v;
  }();
  sqlite3_vfs_register(&recorder, 0);
  g_seen = Seen{};
  sqlite3* db = nullptr;
  EXPECT_NE(sqlite3_open_v2(DatabaseUri(path, immutable).c_str(), &db,
                            SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, "uri-recorder"),
            SQLITE_OK);
  sqlite3_close(db);
  sqlite3_vfs_unregister(&recorder);
  return g_seen;
}

TEST(DatabaseUri, SQLiteDecodesExactlyThePathWithOnlyTheChosenParameter) {
  const std::vector<std::string> paths = {
      "/data/mt/S01.mtb",
      "//server/share/S01.mtb", // no authority: it stays a path
      "relative/S01.mtb",
      "C:\\mt\\S01.mtb",
      "\\\\server\\share\\mt\\S01.mtb",
      "\\\\?\\C:\\mt\\S01.mtb",
      "\\\\?\\UNC\\server\\share\\S01.mtb",
      "odd ?immutable=0&vfs=unix&mode=rwc#fragment %41%2F+=;.mtb",
      "file:S01.mtb",
      "file:///x?y.mtb",
      "M\xC3\xA9sures/S01.mtb",
      "100%/S01.mtb",
  };
  for (const std::string& path : paths) {
    for (bool immutable : {false, true}) {
      SCOPED_TRACE(path + (immutable ? " immutable" : ""));
      const Seen seen = OpenedName(path, immutable);
      EXPECT_EQ(seen.name, path);
      EXPECT_EQ(seen.immutable, immutable);
      EXPECT_EQ(seen.keys,
                immutable ? std::vector<std::string>{"immutable"} : std::vector<std::string>{});
    }
  }
}

TEST(DatabaseUri, KeepsPlainCharactersAndEncodesTheRest) {
  EXPECT_EQ(DatabaseUri("/a/B-9._~/c.mtb", false), "file:///a/B-9._~/c.mtb");
  EXPECT_EQ(DatabaseUri("C:\\mt\\S 1.mtb", true), "file:C:\\mt\\S%201.mtb?immutable=1");
  EXPECT_EQ(DatabaseUri("a?b#c%d&e=f\xC3\xA9", false), "file:a%3Fb%23c%25d%26e%3Df%C3%A9");
}

} // namespace
} // namespace pyx
