// The requests to end a program that a run must survive long enough to remove its temporary
// files: POSIX: SIGINT, SIGTERM, SIGHUP (a closed terminal or session) and SIGQUIT; Windows: the
// console's Ctrl+C and Ctrl+Break, and its close, logoff and shutdown events. Once redirected,
// each sets the program's stop flag instead of ending it, and the program ends on its own when it
// has cleaned up. SIGPIPE is ignored: a closed standard output is then an error of the write, not
// an end without cleaning up.
//
// The flag is the one piece of process-wide state the system's handlers reach: a signal handler
// has no argument to carry it.
#pragma once

#include <atomic>

namespace pyx {

// From now on every request above sets `stop` (which must outlive the process's use of it).
void RedirectTerminationRequests(std::atomic<bool>& stop);

// The program has removed what it had to: on Windows the console's close, logoff and shutdown
// events end the process as soon as their handler returns, so the handler waits for this (up to
// four seconds, within the five the system grants).
void TerminationCleanupDone();

} // namespace pyx
