// The request's entries read from a text file: one entry per line, each as it is but for its
// line end; only a regular file is read.
#include "host/entry_list.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace pyx::host {
namespace {

namespace fs = std::filesystem;

TEST(EntryList, OneEntryPerLineWithoutItsLineEnd) {
  struct Case {
    std::string text;
    std::vector<std::string> entries;
  };
  const Case cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\n", {"a"}},
      {"a\r\n", {"a"}},
      {"a\nb\r\nc", {"a", "b", "c"}},
      {"\n", {""}}, // an empty line is an empty entry
      {"\r\n\r\n", {"", ""}},
      {"a\n\nb\n", {"a", "", "b"}},
      {"a\r\r\n", {"a\r"}},   // only one "\r" belongs to the line end
      {"a\rb\n", {"a\rb"}},   // a "\r" inside a line stays
      {"a\r", {"a\r"}},       // a "\r" without "\n" is no line end
      {" a \t\n", {" a \t"}}, // blanks and tabs stay
      {std::string("x\0y\n", 4), {std::string("x\0y", 3)}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(EntryLines(c.text), c.entries) << testing::PrintToString(c.text);
}

class EntryFile : public testing::Test {
protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("pyx_entry_list_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Write(const std::string& name, const std::string& bytes) {
    std::string path = (dir_ / name).string();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return path;
  }

  fs::path dir_;
};

TEST_F(EntryFile, AppendsTheLinesOfTheFile) {
  const std::string path = Write("list.txt", "S01.mtb\r\n\nS02.mtb");
  std::vector<std::string> entries = {"given"};
  std::string error;
  ASSERT_TRUE(ReadEntryFile(path, entries, error)) << error;
  EXPECT_EQ(entries, (std::vector<std::string>{"given", "S01.mtb", "", "S02.mtb"}));
  EXPECT_EQ(error, "");
}

TEST_F(EntryFile, AFileOfManyLinesIsReadWhole) {
  std::string text;
  for (int i = 0; i < 100000; ++i)
    text += "n" + std::to_string(i) + ".mtb\n";
  std::vector<std::string> entries;
  std::string error;
  ASSERT_TRUE(ReadEntryFile(Write("big.txt", text), entries, error)) << error;
  ASSERT_EQ(entries.size(), 100000u);
  EXPECT_EQ(entries.front(), "n0.mtb");
  EXPECT_EQ(entries.back(), "n99999.mtb");
}

TEST_F(EntryFile, OnlyARegularFileIsRead) {
  const std::string missing = (dir_ / "missing.txt").string();
  const std::string fifo = (dir_ / "fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    std::string path;
    std::string error;
  };
  // Opening the pipe would wait for a writer forever: it must be refused before.
  const Case cases[] = {{missing, "no file " + missing},
                        {dir_.string(), dir_.string() + " is not a regular file"},
                        {fifo, fifo + " is not a regular file"}};
  for (const Case& c : cases) {
    std::vector<std::string> entries = {"given"};
    std::string error;
    EXPECT_FALSE(ReadEntryFile(c.path, entries, error)) << c.path;
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(entries, std::vector<std::string>{"given"}) << c.path;
  }
  EXPECT_FALSE(fs::exists(missing));
}

} // namespace
} // namespace pyx::host
