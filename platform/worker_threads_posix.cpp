/*
 * Runs the workers on std::thread and builds the mutex, turn counter and monitor from std::mutex
 * and std::condition_variable. RunWorkers counts its running workers in a local variable under a
 * local mutex; the last to finish signals the caller, which then joins them all, so these locals
 * outlive every worker.
 */
#if !defined(_WIN32)

#include <pthread.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/worker_threads.h"

namespace pyx {

void RunWorkers(int count, const std::function<void(int)>& work, const std::function<void()>& tick,
                int tickMilliseconds) {
  if (count <= 1) {
    work(0);
    return;
  }
  // The calling thread wakes when the last worker ends, or at each tick until then.
  std::mutex mutex;
  std::condition_variable ended;
  int running = count;
  std::vector<std::thread> threads;
  threads.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    threads.emplace_back([&, i] {
      work(i);
      const std::lock_guard<std::mutex> lock(mutex);
      if (--running == 0) ended.notify_one();
    });
  }
  {
    std::unique_lock<std::mutex> lock(mutex);
    // wait_for answers false only when the interval has passed with workers still running. The
    // tick runs unlocked, so workers can finish meanwhile; the count is then tested again, because
    // a signal sent during the tick finds nobody waiting.
    while (running > 0) {
      if (!ended.wait_for(lock, std::chrono::milliseconds(tickMilliseconds),
                          [&] { return running == 0; }) &&
          tick) {
        lock.unlock();
        tick();
        lock.lock();
      }
    }
  }
  for (std::thread& t : threads)
    t.join();
}

int ProcessorCount() {
  const unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : static_cast<int>(n);
}

struct WorkerMutex::State {
  std::mutex mutex;
};

WorkerMutex::WorkerMutex() : state_(std::make_unique<State>()) {}
WorkerMutex::~WorkerMutex() = default;
void WorkerMutex::Lock() {
  state_->mutex.lock();
}
void WorkerMutex::Unlock() {
  state_->mutex.unlock();
}

struct WorkerTurns::State {
  std::mutex mutex;
  std::condition_variable ended;
  std::size_t next = 0; // the turn that may go
};

WorkerTurns::WorkerTurns() : state_(std::make_unique<State>()) {}
WorkerTurns::~WorkerTurns() = default;
void WorkerTurns::WaitFor(std::size_t turn) {
  std::unique_lock<std::mutex> hold(state_->mutex);
  state_->ended.wait(hold, [&] { return state_->next >= turn; });
}
void WorkerTurns::End() {
  {
    const std::lock_guard<std::mutex> hold(state_->mutex);
    ++state_->next;
  }
  // Sleepers wait for different turns, so all are woken: when next goes from 2 to 3, the worker
  // for turn 3 passes and the one for turn 4 sleeps again.
  state_->ended.notify_all();
}

struct WorkerMonitor::State {
  std::mutex mutex;
  std::condition_variable woken;
};

WorkerMonitor::WorkerMonitor() : state_(std::make_unique<State>()) {}
WorkerMonitor::~WorkerMonitor() = default;
void WorkerMonitor::Lock() {
  state_->mutex.lock();
}
void WorkerMonitor::Unlock() {
  state_->mutex.unlock();
}
void WorkerMonitor::Sleep() {
  // The lock is held by the caller's Hold: adopt it for the wait and hand it back held.
  std::unique_lock<std::mutex> held(state_->mutex, std::adopt_lock);
  state_->woken.wait(held);
  // Without this, held would unlock the mutex on leaving and the caller's Hold would unlock it a
  // second time.
  held.release();
}
void WorkerMonitor::WakeAll() {
  state_->woken.notify_all();
}

} // namespace pyx

#endif
