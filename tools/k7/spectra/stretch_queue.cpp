/*
 * Shares measuring work among threads through one queue under one monitor. Push adds a task and
 * counts it in its group, Run measures it outside the lock and counts it off, and Drain waits for
 * that count to reach 0.
 */
#include "tools/k7/spectra/stretch_queue.h"

#include <algorithm>
#include <new>
#include <utility>

namespace pyx::k7 {

// With a bound of 0 Push would never find room.
StretchQueue::StretchQueue(std::size_t waiting) : waiting_(std::max<std::size_t>(1, waiting)) {}

bool StretchQueue::TakeOldest(Task& task) {
  if (tasks_.empty()) return false;
  task = std::move(tasks_.front());
  tasks_.pop_front();
  return true;
}

void StretchQueue::Run(Task& task) {
  bool outOfMemory = false;
  try {
    task.measure();
  } catch (const std::bad_alloc&) {
    outOfMemory = true;
  }
  task.measure = nullptr; // the stretch's samples go before the count says it is done
  {
    const WorkerMonitor::Hold hold(monitor_);
    // Once pending_ is 0, Drain may return and the group may go, so the group is not touched after
    // this block.
    --task.group->pending_;
    task.group->outOfMemory_ = task.group->outOfMemory_ || outOfMemory;
  }
  monitor_.WakeAll();
}

void StretchQueue::Push(Group& group, std::function<void()> measure) {
  for (;;) {
    Task oldest;
    {
      const WorkerMonitor::Hold hold(monitor_);
      if (tasks_.size() < waiting_) {
        tasks_.push_back({&group, std::move(measure)});
        ++group.pending_;
        break;
      }
      TakeOldest(oldest);
    }
    Run(oldest);
  }
  monitor_.WakeAll();
}

void StretchQueue::Drain(Group& group) {
  for (;;) {
    Task task;
    {
      WorkerMonitor::Hold hold(monitor_);
      // The count is tested first: a finished group takes no task, and the empty measure ends
      // Drain.
      while (group.pending_ > 0 && !TakeOldest(task))
        hold.Sleep();
      if (task.measure == nullptr) return;
    }
    Run(task);
  }
}

void StretchQueue::Serve() {
  for (;;) {
    Task task;
    {
      WorkerMonitor::Hold hold(monitor_);
      while (!TakeOldest(task)) {
        if (closed_) return;
        hold.Sleep();
      }
    }
    Run(task);
  }
}

void StretchQueue::Close() {
  {
    const WorkerMonitor::Hold hold(monitor_);
    closed_ = true;
  }
  monitor_.WakeAll();
}

} // namespace pyx::k7
