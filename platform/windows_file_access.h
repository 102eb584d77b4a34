// Windows internals of the platform layer shared by its file services: path conversions to
// UTF-16, the form in which a path opens at any length, and the one way a file is opened for
// reading (an existing disk file, nothing else). Included only by the platform's Windows files.
#pragma once
#if defined(_WIN32)

#include <windows.h>

#include <string>
#include <string_view>

namespace pyx::windows {

// The narrow text in the system's ANSI code page (CP_ACP), or in UTF-8 (CP_UTF8), as UTF-16.
// False when the system cannot convert it. May throw std::bad_alloc.
bool AnsiToWide(std::string_view narrow, std::wstring& wide);
bool Utf8ToWide(std::string_view utf8, std::wstring& wide);

// `path` as the wide file functions open it whatever its length: as it is while its full path is
// shorter than MAX_PATH, else the full path (GetFullPathNameW) in its long-path form.
bool PathForOpening(const std::wstring& path, std::wstring& out);

// Opens `path` (a PathForOpening form) for reading, others free to read and write it, and keeps
// the handle only for a disk file: a directory, a pipe (under Wine, a FIFO), a console or another
// character device is closed again at once and answered with INVALID_HANDLE_VALUE. Opening
// itself never waits: pipes and devices open without a partner.
HANDLE OpenDiskFileForReading(const std::wstring& path, DWORD flags);

// Whether the attributes at `path` (a PathForOpening form) are those of a file: it exists and is
// no directory and no device. Nothing is opened.
bool HasFileAttributes(const std::wstring& path);

} // namespace pyx::windows

#endif
