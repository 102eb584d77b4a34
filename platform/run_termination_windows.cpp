#if defined(_WIN32)

#include <windows.h>

#include "platform/run_termination.h"

namespace pyx {
namespace {

std::atomic<bool>* g_stop = nullptr;
HANDLE g_cleaned = nullptr; // a manual-reset event, set by TerminationCleanupDone

BOOL WINAPI OnConsoleEvent(DWORD event) {
  if (g_stop != nullptr) g_stop->store(true);
  switch (event) {
  case CTRL_CLOSE_EVENT:
  case CTRL_LOGOFF_EVENT:
  case CTRL_SHUTDOWN_EVENT:
    // The process ends when this returns: wait for the program to clean up first.
    if (g_cleaned != nullptr) WaitForSingleObject(g_cleaned, 4000);
    return TRUE;
  default:
    return TRUE;
  }
}

} // namespace

void RedirectTerminationRequests(std::atomic<bool>& stop) {
  g_stop = &stop;
  if (g_cleaned == nullptr) g_cleaned = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  SetConsoleCtrlHandler(&OnConsoleEvent, TRUE);
}

void TerminationCleanupDone() {
  if (g_cleaned != nullptr) SetEvent(g_cleaned);
}

} // namespace pyx

#endif
