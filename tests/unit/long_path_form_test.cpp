// LongPathForm: the form in which a full Windows path opens at any length, from the last length
// that needs none (259 characters) on.
#include "platform/long_path_form.h"

#include <gtest/gtest.h>

#include <string>

namespace pyx {
namespace {

// A full path of exactly `length` characters that starts with `start`.
std::wstring PathOf(const std::wstring& start, std::size_t length) {
  std::wstring path = start;
  while (path.size() < length)
    path += path.size() % 50 == 0 ? L'\\' : L'd';
  path.back() = L'x';
  return path;
}

TEST(LongPathForm, PrefixesDriveAndUncPathsFromMaxPathOn) {
  struct Case {
    std::wstring path;
    std::wstring expected;
  };
  const std::wstring d259 = PathOf(L"C:\\mt\\", 259), d260 = PathOf(L"C:\\mt\\", 260);
  const std::wstring d1000 = PathOf(L"D:\\mt\\", 1000);
  const std::wstring u259 = PathOf(L"\\\\server\\share\\", 259);
  const std::wstring u300 = PathOf(L"\\\\server\\share\\", 300);
  const std::wstring v300 = PathOf(L"\\\\?\\C:\\mt\\", 300), n300 = PathOf(L"\\\\.\\C:\\", 300);
  const std::wstring r300 = PathOf(L"relative\\", 300), s300 = PathOf(L"C:/mt/", 300);
  const Case cases[] = {
      {d259, d259},                             // the longest ordinary path
      {d260, L"\\\\?\\" + d260},                // one more needs the long form
      {d1000, L"\\\\?\\" + d1000},              //
      {u259, u259},                             //
      {u300, L"\\\\?\\UNC\\" + u300.substr(2)}, // "\\server\share" becomes "\\?\UNC\server\share"
      {v300, v300},                             // already verbatim
      {n300, n300},                             // a device path
      {r300, r300},                             // no full path: left alone
      {s300, s300},                             // nor is one with slashes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path.begin(), c.path.begin() + 12) + " " +
                 std::to_string(c.path.size()));
    EXPECT_TRUE(LongPathForm(c.path) == c.expected);
  }
}

} // namespace
} // namespace pyx
