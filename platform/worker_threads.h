// Worker threads for the programs beside the plug-in (the plug-in itself runs on its caller's
// thread only): run N workers to their end while the calling thread wakes at a fixed interval,
// for instance to draw a progress bar. The Windows toolchain's C++ library has no std::thread,
// so each system's own threads are used.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>

namespace pyx {

// Runs work(0) .. work(count - 1), each on its own thread, and returns as soon as all have
// returned. Until then the calling thread calls `tick` (when it is set) about every
// `tickMilliseconds`. With a count of 1 or
// less the work runs on the calling thread itself (tick is not called).
void RunWorkers(int count, const std::function<void(int)>& work, const std::function<void()>& tick,
                int tickMilliseconds);

// The number of processors the system offers this process (at least 1).
int ProcessorCount();

// A lock that workers hold briefly around state they share (the Windows toolchain's C++ library
// has no std::mutex either).
class WorkerMutex {
public:
  WorkerMutex();
  ~WorkerMutex();
  WorkerMutex(const WorkerMutex&) = delete;
  WorkerMutex& operator=(const WorkerMutex&) = delete;

  // Holds the lock for its lifetime.
  class Hold {
  public:
    explicit Hold(WorkerMutex& m) : m_(m) { m_.Lock(); }
    ~Hold() { m_.Unlock(); }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

  private:
    WorkerMutex& m_;
  };

private:
  void Lock();
  void Unlock();
  struct State;
  std::unique_ptr<State> state_;
};

// Turns 0, 1, 2, ... taken in order by workers that may reach them in any order: a worker waits
// for its turn, does what must happen in order, and ends the turn, which lets the next one go.
// The waiting sleeps (no spinning) until the turn before has ended.
class WorkerTurns {
public:
  WorkerTurns();
  ~WorkerTurns();
  WorkerTurns(const WorkerTurns&) = delete;
  WorkerTurns& operator=(const WorkerTurns&) = delete;

  // Returns when every turn before `turn` has ended.
  void WaitFor(std::size_t turn);
  // Ends the turn that is on (the one WaitFor returned for).
  void End();

private:
  struct State;
  std::unique_ptr<State> state_;
};

// A lock with one condition: a worker holding the lock may sleep until another thread wakes every
// sleeper (after changing, under the lock, what the sleepers wait for). Sleepers may also wake
// for no reason, so each waits in a loop on its own condition.
class WorkerMonitor {
public:
  WorkerMonitor();
  ~WorkerMonitor();
  WorkerMonitor(const WorkerMonitor&) = delete;
  WorkerMonitor& operator=(const WorkerMonitor&) = delete;

  // Holds the lock for its lifetime.
  class Hold {
  public:
    explicit Hold(WorkerMonitor& m) : m_(m) { m_.Lock(); }
    ~Hold() { m_.Unlock(); }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
    // Lets the lock go, sleeps until woken, and holds it again.
    void Sleep() { m_.Sleep(); }

  private:
    WorkerMonitor& m_;
  };

  // Wakes every thread sleeping in Hold::Sleep (called with the lock held or not).
  void WakeAll();

private:
  void Lock();
  void Unlock();
  void Sleep();
  struct State;
  std::unique_ptr<State> state_;
};

} // namespace pyx
