#if defined(_WIN32)

#include "platform/file_identity.h"
#include "platform/windows_file_access.h"

namespace pyx {

bool IdentifyFile(const char* utf8Path, FileIdentity& identity) {
  std::wstring wide;
  std::wstring path;
  if (!windows::Utf8ToWide(utf8Path, wide) || !windows::PathForOpening(wide, path)) return false;
  // No access asked for but the attributes: nothing is read or written, and a folder opens too
  // (backup semantics). Every sharing mode left to others.
  HANDLE h = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info;
  const bool known = GetFileInformationByHandle(h, &info) != 0;
  CloseHandle(h);
  if (!known) return false;
  identity.volume = info.dwVolumeSerialNumber;
  identity.file = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return true;
}

} // namespace pyx

#endif
