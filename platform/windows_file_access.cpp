// Windows file access shared by the platform's file services: UTF-16 paths, the long-path form,
// and opening disk files only.
#if defined(_WIN32)

#include "platform/windows_file_access.h"

#include "platform/long_path_form.h"

namespace pyx::windows {

namespace {

bool ToWide(UINT codePage, std::string_view text, std::wstring& wide) {
  // Each buffer sized by the system's own answer, terminator included.
  const std::string source(text);
  const int w = MultiByteToWideChar(codePage, 0, source.c_str(), -1, nullptr, 0);
  if (w <= 0) return false;
  wide.assign(static_cast<std::size_t>(w), L'\0');
  if (MultiByteToWideChar(codePage, 0, source.c_str(), -1, wide.data(), w) <= 0) return false;
  wide.resize(static_cast<std::size_t>(w) - 1);
  return true;
}

} // namespace

bool AnsiToWide(std::string_view narrow, std::wstring& wide) {
  return ToWide(CP_ACP, narrow, wide);
}

bool Utf8ToWide(std::string_view utf8, std::wstring& wide) {
  return ToWide(CP_UTF8, utf8, wide);
}

bool PathForOpening(const std::wstring& path, std::wstring& out) {
  if (IsVerbatimOrDevicePath(path)) {
    out = path;
    return true;
  }
  // The full path is what the system limits, so a short relative name in a deep folder needs
  // the long form too.
  const DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return false;
  std::wstring full(needed, L'\0');
  const DWORD written = GetFullPathNameW(path.c_str(), needed, full.data(), nullptr);
  if (written == 0 || written >= needed) return false;
  full.resize(written);
  out = full.size() <= kMaxOrdinaryPath ? path : LongPathForm(full);
  return true;
}

HANDLE OpenDiskFileForReading(const std::wstring& path, DWORD flags) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | flags, nullptr);
  if (h == INVALID_HANDLE_VALUE) return h;
  // Only the attributes are asked for: the handle's full information carries its name too,
  // which Wine works out again from the Unix path, folder by folder, at every open.
  FILE_BASIC_INFO info;
  if (GetFileType(h) != FILE_TYPE_DISK ||
      !GetFileInformationByHandleEx(h, FileBasicInfo, &info, sizeof info) ||
      (info.FileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0) {
    CloseHandle(h);
    return INVALID_HANDLE_VALUE;
  }
  return h;
}

bool HasFileAttributes(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
}

} // namespace pyx::windows

#endif
