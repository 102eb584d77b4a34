// POSIX internals of the platform layer shared by its file services: the one way a file is
// opened for reading. Included only by the platform's POSIX files.
#pragma once
#if !defined(_WIN32)

namespace pyx::posix {

// Opens `path` for reading and answers the descriptor, or -1 unless it is a regular file. The
// open itself never blocks (O_NONBLOCK, which a FIFO, a terminal or a device would otherwise
// wait on, is cleared again once the file is known to be regular), and the check looks at the
// descriptor that was opened, so nothing can be swapped in between.
int OpenRegularFileForReading(const char* path);

} // namespace pyx::posix

#endif
