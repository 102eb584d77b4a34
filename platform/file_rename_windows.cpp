/*
 * Converts both names to the wide form used for opening, then moves the file with a single
 * MoveFileExW call.
 */
#if defined(_WIN32)

#include "platform/file_rename.h"
#include "platform/windows_file_access.h"

namespace pyx {

bool MoveIntoPlace(const char* utf8From, const char* utf8To, bool replace, std::string& error) {
  std::wstring from;
  std::wstring to;
  std::wstring wide;
  if (!windows::Utf8ToWide(utf8From, wide) || !windows::PathForOpening(wide, from) ||
      !windows::Utf8ToWide(utf8To, wide) || !windows::PathForOpening(wide, to)) {
    error = "the name cannot be converted";
    return false;
  }
  // MOVEFILE_COPY_ALLOWED is left out: a move to another volume then fails instead of becoming a
  // copy that readers could see half written.
  if (MoveFileExW(from.c_str(), to.c_str(), replace ? MOVEFILE_REPLACE_EXISTING : 0)) return true;
  const DWORD code = GetLastError();
  error = code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS
              ? "a file of that name appeared while the run went on"
              : "the system refused the move (error " + std::to_string(code) + ")";
  return false;
}

} // namespace pyx

#endif
