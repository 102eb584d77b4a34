/*
 * Takes the last write time from the file's attributes and shifts it from the Windows epoch to the
 * Unix one.
 */
#if defined(_WIN32)

#include "platform/file_times.h"
#include "platform/windows_file_access.h"

namespace pyx {

std::int64_t ModificationSeconds(const char* utf8Path) {
  std::wstring wide;
  std::wstring path;
  if (!windows::Utf8ToWide(utf8Path, wide) || !windows::PathForOpening(wide, path)) return 0;
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return 0;
  // 100 ns units since 1601; 11,644,473,600 s from then to 1970.
  const std::uint64_t ticks =
      (static_cast<std::uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
      data.ftLastWriteTime.dwLowDateTime;
  // Signed before the subtraction, so times before 1970 come out negative; 116444736010000000
  // ticks are 11644473601 s, giving 1.
  return static_cast<std::int64_t>(ticks / 10000000) - 11644473600LL;
}

} // namespace pyx

#endif
