/*
 * Runs the workers on CreateThread and builds the mutex, turn counter and monitor from SRW locks
 * and condition variables. RunWorkers gives each thread a pointer to its own start record, then
 * waits on the handles one after another, calling the tick at each timeout. A worker that gets no
 * thread runs on the caller inside the start loop, so later workers start only after it and no
 * tick comes meanwhile.
 */
#if defined(_WIN32)

#include <windows.h>

#include <vector>

#include "platform/worker_threads.h"

namespace pyx {
namespace {

struct WorkerStart {
  const std::function<void(int)>* work;
  int index;
};

DWORD WINAPI WorkerMain(void* argument) {
  const WorkerStart& start = *static_cast<const WorkerStart*>(argument);
  (*start.work)(start.index);
  return 0;
}

} // namespace

void RunWorkers(int count, const std::function<void(int)>& work, const std::function<void()>& tick,
                int tickMilliseconds) {
  if (count <= 1) {
    work(0);
    return;
  }
  // Sized in full before the first thread starts: the threads hold pointers into this vector, and
  // growing it could move records still in use.
  std::vector<WorkerStart> starts(static_cast<std::size_t>(count));
  std::vector<HANDLE> threads;
  for (int i = 0; i < count; ++i) {
    starts[i] = WorkerStart{&work, i};
    HANDLE h = CreateThread(nullptr, 0, &WorkerMain, &starts[i], 0, nullptr);
    if (h == nullptr) {
      work(i); // no thread to be had: this one runs here
      continue;
    }
    threads.push_back(h);
  }
  // WaitForMultipleObjects takes at most MAXIMUM_WAIT_OBJECTS handles: wait for them in turn.
  for (HANDLE h : threads) {
    // With an interval of 100 ms and a first worker that runs for 250 ms, the tick comes at about
    // 100 and 200 ms.
    while (WaitForSingleObject(h, static_cast<DWORD>(tickMilliseconds)) == WAIT_TIMEOUT) {
      if (tick) tick();
    }
    CloseHandle(h);
  }
}

int ProcessorCount() {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return info.dwNumberOfProcessors == 0 ? 1 : static_cast<int>(info.dwNumberOfProcessors);
}

struct WorkerMutex::State {
  SRWLOCK lock = SRWLOCK_INIT;
};

WorkerMutex::WorkerMutex() : state_(std::make_unique<State>()) {}
WorkerMutex::~WorkerMutex() = default;
void WorkerMutex::Lock() {
  AcquireSRWLockExclusive(&state_->lock);
}
void WorkerMutex::Unlock() {
  ReleaseSRWLockExclusive(&state_->lock);
}

struct WorkerTurns::State {
  SRWLOCK lock = SRWLOCK_INIT;
  CONDITION_VARIABLE ended = CONDITION_VARIABLE_INIT;
  std::size_t next = 0; // the turn that may go
};

WorkerTurns::WorkerTurns() : state_(std::make_unique<State>()) {}
WorkerTurns::~WorkerTurns() = default;
void WorkerTurns::WaitFor(std::size_t turn) {
  AcquireSRWLockExclusive(&state_->lock);
  // A wake can be spurious or meant for another turn, so the counter is tested again under the
  // lock.
  while (state_->next < turn)
    SleepConditionVariableSRW(&state_->ended, &state_->lock, INFINITE, 0);
  ReleaseSRWLockExclusive(&state_->lock);
}
void WorkerTurns::End() {
  AcquireSRWLockExclusive(&state_->lock);
  ++state_->next;
  ReleaseSRWLockExclusive(&state_->lock);
  WakeAllConditionVariable(&state_->ended);
}

struct WorkerMonitor::State {
  SRWLOCK lock = SRWLOCK_INIT;
  CONDITION_VARIABLE woken = CONDITION_VARIABLE_INIT;
};

WorkerMonitor::WorkerMonitor() : state_(std::make_unique<State>()) {}
WorkerMonitor::~WorkerMonitor() = default;
void WorkerMonitor::Lock() {
  AcquireSRWLockExclusive(&state_->lock);
}
void WorkerMonitor::Unlock() {
  ReleaseSRWLockExclusive(&state_->lock);
}
void WorkerMonitor::Sleep() {
  // Needs the lock held exclusively, as the caller's Hold has it; flags of 0 take it back in that
  // mode.
  SleepConditionVariableSRW(&state_->woken, &state_->lock, INFINITE, 0);
}
void WorkerMonitor::WakeAll() {
  WakeAllConditionVariable(&state_->woken);
}

} // namespace pyx

#endif
