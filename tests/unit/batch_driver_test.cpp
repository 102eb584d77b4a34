// The batch driver on a converter of the test's own, which records the paths it receives and
// names the series as a registration would.
#include "import/batch_driver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "contract/host_table.h"

namespace pyx {
namespace {

std::vector<std::string> g_events;

std::int32_t HostBeginFile() {
  g_events.push_back("BeginFile");
  return 0;
}
std::int32_t HostEndFile() {
  g_events.push_back("EndFile");
  return 0;
}
// The 77 is what a test expects to find in the request's result location, which shows that the
// driver stores this return value there.
std::int32_t HostFinishImport() {
  g_events.push_back("FinishImport");
  return 77;
}

struct CallbackScript {
  std::vector<std::int32_t> answers;
  ImportRequest* request = nullptr; // its userData is bumped after each call when set
  int calls = 0;
};
CallbackScript g_callback;

// Logs the one-based index, the name without its padding and the user data, then returns the
// scripted answer. The driver must pass a full 512-byte buffer, because that many bytes are read
// whatever they hold.
std::int32_t HostCallback(std::int32_t index, const char* name, std::uint32_t userData) {
  std::string n(name, 512);
  EXPECT_EQ(n.find('\0'), std::string::npos) << "the name is 512 bytes without NUL";
  n.erase(TrimmedLength(n));
  g_events.push_back("Callback " + std::to_string(index) + " " + n + " " +
                     std::to_string(userData));
  // Calls beyond the script answer 0, which lets the batch go on. With answers {0, 1}, the first
  // call gives 0 and the second gives 1; an empty script gives 0 throughout.
  const std::int32_t answer = g_callback.calls < static_cast<int>(g_callback.answers.size())
                                  ? g_callback.answers[g_callback.calls]
                                  : 0;
  ++g_callback.calls;
  // Changed only after the current value has been logged, so the increase can show up no earlier
  // than the next callback.
  if (g_callback.request != nullptr) ++g_callback.request->userData;
  return answer;
}

// Names every recording after its entry, except entries starting with "bad".
class NamingConverter : public FileConverter {
public:
  void ConvertFile(std::string_view sourcePath, FixedText& outputName) override {
    EXPECT_EQ(TrimmedLength(outputName), 0u) << "the driver blanks the name before each conversion";
    // Stored as an owned string, since a string_view does not keep the path's bytes alive for the
    // checks made after the batch.
    paths.emplace_back(sourcePath);
    widths.push_back(sourcePath.size());
    const std::string_view trimmed = Trim(sourcePath);
    const std::size_t slash = trimmed.find_last_of("\\/");
    // Without a separator the whole path is the base; otherwise the base starts just after the
    // last one, so "x/a" gives "a" and the name "series:a".
    const std::string_view base = trimmed.substr(slash == std::string_view::npos ? 0 : slash + 1);
    // For a "bad" entry the name stays blank, which is how a conversion without a registered
    // series looks to the driver: EndFile still follows, but no callback.
    if (base.substr(0, 3) != "bad") Assign(outputName, "series:" + std::string(base));
    g_events.push_back("Convert " + std::string(trimmed));
  }
  std::vector<std::string> paths;
  std::vector<std::size_t> widths;
};

class BatchDriver : public testing::Test {
protected:
  void SetUp() override {
    g_events.clear();
    g_callback = CallbackScript{};
    ASSERT_EQ(BindHost(host, {.beginFile = &HostBeginFile,
                              .endFile = &HostEndFile,
                              .finishImport = &HostFinishImport}),
              0);
  }

  // The request borrows the storage of names and of the fixture's result, so names must outlive
  // the batch and must not be resized after this call.
  ImportRequest Request(const char* folder, std::vector<const char*>& names) {
    ImportRequest r{};
    r.folder = folder;
    r.fileCount = static_cast<std::int32_t>(names.size());
    r.fileNames = names.data();
    // The cast removes type checking, so HostCallback's signature has to be kept in step by hand
    // with the one the driver calls.
    r.onFileImported = reinterpret_cast<void*>(&HostCallback);
    r.result = &result;
    return r;
  }

  PYX_HOST host;
  DriverTexts texts;
  NamingConverter converter;
  // Starts at a value HostFinishImport does not return, so an unwritten result can be told from a
  // written one.
  std::int32_t result = -1;
};

struct FolderCase {
  const char* name;
  const char* folder;
  std::string expected;
};

// Test names carry the case name; the parameter needs no dump of its bytes.
void PrintTo(const FolderCase& c, std::ostream* os) {
  *os << c.name;
}

class FolderTest : public testing::TestWithParam<FolderCase> {};

TEST_P(FolderTest, Normalises) {
  FixedText t(512);
  NormaliseFolder(GetParam().folder, t);
  EXPECT_EQ(Trim(t), GetParam().expected);
}

// These strings live at namespace scope because FolderCase keeps only their c_str() pointers,
// which must stay valid until the tests run.
const std::string k600(600, 'f');
const std::string k511(511, 'g');
// 511 letters plus the slash make exactly 512 bytes, so the text is full but already ends in a
// separator and stays unchanged.
const std::string k511Slash = std::string(511, 'h') + "/";

INSTANTIATE_TEST_SUITE_P(
    BatchDriver, FolderTest,
    testing::Values(FolderCase{"null", nullptr, ".\\"}, FolderCase{"empty", "", ".\\"},
                    FolderCase{"blanks", "   ", ".\\"}, FolderCase{"plain", "D:\\mt", "D:\\mt\\"},
                    FolderCase{"backslash", "D:\\mt\\", "D:\\mt\\"},
                    FolderCase{"slash", "data/", "data/"},
                    FolderCase{"trailingBlanks", "D:\\mt   ", "D:\\mt\\"},
                    FolderCase{"leadingBlanks", "  x", "  x\\"},
                    FolderCase{"separatorThenBlanks", "x/  ", "x/"},
                    FolderCase{"cutAt512NoRoom", k600.c_str(), std::string(512, 'f')},
                    FolderCase{"511GetsSeparator", k511.c_str(), k511 + "\\"},
                    FolderCase{"512EndingInSlash", k511Slash.c_str(), k511Slash}),
    [](const auto& tc) { return std::string(tc.param.name); });

TEST_F(BatchDriver, BracketsEveryNamedEntryAndSkipsEmptyOnesKeepingTheirIndex) {
  // Entries 1, 3 and 4 are null, empty and blank and leave no calls, yet they still count: a.mtb
  // is reported as 2 and c.mtb as 6.
  std::vector<const char*> names = {nullptr, "a.mtb", "", "   ", "bad.mtb", "c.mtb"};
  ImportRequest r = Request("D:\\mt", names);
  r.userData = 9;
  EXPECT_EQ(RunBatch(r, host, texts, converter), 0);
  const std::vector<std::string> expected = {"BeginFile",
                                             "Convert D:\\mt\\a.mtb",
                                             "EndFile",
                                             "Callback 2 series:a.mtb 9",
                                             "BeginFile",
                                             "Convert D:\\mt\\bad.mtb",
                                             "EndFile",
                                             "BeginFile",
                                             "Convert D:\\mt\\c.mtb",
                                             "EndFile",
                                             "Callback 6 series:c.mtb 9",
                                             "FinishImport"};
  EXPECT_EQ(g_events, expected);
  EXPECT_EQ(result, 77);
}

TEST_F(BatchDriver, SourcePathIsTrimmedFolderPlusTheWholeEntry) {
  std::vector<const char*> names = {"S01.mtb"};
  ImportRequest r = Request("D:\\mt   ", names);
  RunBatch(r, host, texts, converter);
  ASSERT_EQ(converter.paths.size(), 1u);
  // The folder loses its blanks and gains a separator, "D:\mt\", 6 bytes; the entry adds its full
  // 512 bytes, padding included. Trimmed, 6 + 7 bytes leave 13.
  EXPECT_EQ(converter.widths[0], 6u + 512u);
  EXPECT_EQ(converter.paths[0].substr(0, 13), "D:\\mt\\S01.mtb");
  EXPECT_EQ(TrimmedLength(converter.paths[0]), 13u);
}

TEST_F(BatchDriver, EntriesAreCutAt512) {
  const std::string longName(700, 'e');
  std::vector<const char*> names = {longName.c_str()};
  ImportRequest r = Request("/", names);
  RunBatch(r, host, texts, converter);
  ASSERT_EQ(converter.paths.size(), 1u);
  EXPECT_EQ(converter.paths[0], "/" + std::string(512, 'e'));
}

TEST_F(BatchDriver, NonZeroCallbackAnswerEndsTheBatchButNotItsClosingCalls) {
  std::vector<const char*> names = {"a", "b", "c", "d", "e"};
  ImportRequest r = Request("x/", names);
  // The second answer stops the batch after "b", so c, d and e are not converted, while EndFile
  // for "b" and FinishImport still appear.
  g_callback.answers = {0, 1};
  RunBatch(r, host, texts, converter);
  const std::vector<std::string> expected = {
      "BeginFile",   "Convert x/a", "EndFile", "Callback 1 series:a 0",
      "BeginFile",   "Convert x/b", "EndFile", "Callback 2 series:b 0",
      "FinishImport"};
  EXPECT_EQ(g_events, expected);
}

TEST_F(BatchDriver, UserDataIsReadAtEachCall) {
  std::vector<const char*> names = {"a", "b", "c"};
  ImportRequest r = Request("x/", names);
  r.userData = 100;
  g_callback.request = &r;
  RunBatch(r, host, texts, converter);
  // Each file logs four events, so the callbacks sit at positions 3, 7 and 11.
  EXPECT_EQ(g_events[3], "Callback 1 series:a 100");
  EXPECT_EQ(g_events[7], "Callback 2 series:b 101");
  EXPECT_EQ(g_events[11], "Callback 3 series:c 102");
}

TEST_F(BatchDriver, NoCallbackNoResultAndEmptyCounts) {
  struct Case {
    std::int32_t fileCount;
    bool callback;
    bool result;
    std::vector<std::string> events;
  };
  // FinishImport depends on the result location and not on the count: it runs even for 0 or -3
  // files, and is left out when result is null.
  const std::vector<Case> cases = {
      {2,
       false,
       true,
       {"BeginFile", "Convert x/a", "EndFile", "BeginFile", "Convert x/b", "EndFile",
        "FinishImport"}},
      {1, true, false, {"BeginFile", "Convert x/a", "EndFile", "Callback 1 series:a 0"}},
      {0, true, true, {"FinishImport"}},
      {-3, true, true, {"FinishImport"}},
      {-3, true, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "fileCount " << c.fileCount << " callback " << c.callback
                                    << " result " << c.result);
    g_events.clear();
    // The fixture is set up once for the whole loop, so the log and result are reset by hand for
    // each case.
    result = -1;
    std::vector<const char*> names = {"a", "b"};
    ImportRequest r = Request("x/", names);
    r.fileCount = c.fileCount;
    if (!c.callback) r.onFileImported = nullptr;
    if (!c.result) r.result = nullptr;
    EXPECT_EQ(RunBatch(r, host, texts, converter), 0);
    EXPECT_EQ(g_events, c.events);
    EXPECT_EQ(result, c.result ? 77 : -1);
  }
}

TEST_F(BatchDriver, NullHostSlotsAreNeverCalled) {
  // Binding an empty set replaces the procedures bound in SetUp, so conversion and callback run
  // with no host calls around them.
  ASSERT_EQ(BindHost(host, {}, 12), 0);
  std::vector<const char*> names = {"a"};
  ImportRequest r = Request("x/", names);
  RunBatch(r, host, texts, converter);
  const std::vector<std::string> expected = {"Convert x/a", "Callback 1 series:a 0"};
  EXPECT_EQ(g_events, expected);
  EXPECT_EQ(result, -1) << "no FinishImport procedure: the result location stays unwritten";
}

} // namespace
} // namespace pyx
