// Worker threads for the programs beside the plug-in (the plug-in itself runs on its caller's
// thread only): run N workers to their end while the calling thread wakes at a fixed interval,
// for instance to draw a progress bar. The Windows toolchain's C++ library has no std::thread,
// so each system's own threads are used.
#pragma once

#include <functional>

namespace pyx {

// Runs work(0) .. work(count - 1), each on its own thread, and returns as soon as all have
// returned. Until then the calling thread calls `tick` (when it is set) about every
// `tickMilliseconds`. With a count of 1 or
// less the work runs on the calling thread itself (tick is not called).
void RunWorkers(int count, const std::function<void(int)>& work, const std::function<void()>& tick,
                int tickMilliseconds);

// The number of processors the system offers this process (at least 1).
int ProcessorCount();

} // namespace pyx
