/*
 * Turns termination signals into a store through g_stop, the pointer that setup and handler share.
 */
#if !defined(_WIN32)

#include <csignal>

#include "platform/run_termination.h"

namespace pyx {
namespace {

std::atomic<bool>* g_stop = nullptr;

extern "C" void OnTerminationRequest(int) {
  if (g_stop != nullptr) g_stop->store(true);
}

} // namespace

void RedirectTerminationRequests(std::atomic<bool>& stop) {
  // Set before the handlers are installed, so that a signal arriving right away finds the flag.
  g_stop = &stop;
  struct sigaction action {};
  action.sa_handler = OnTerminationRequest;
  sigemptyset(&action.sa_mask);
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
    sigaction(signal, &action, nullptr);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
}

void TerminationCleanupDone() {}

} // namespace pyx

#endif
