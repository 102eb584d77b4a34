// The stretches of bands (band_stretch.h) waiting for a thread: a band's read queues each stretch
// it has gathered, and whichever thread is free measures it, the reader itself included. At most
// `waiting` stretches wait: a reader that would queue one more first measures the oldest itself,
// so that the samples held stay bounded however fast a band file reads. A band's read ends by
// measuring stretches (any band's) until all of its own are measured.
//
// A run of several band reads (k7 report) has its workers read bands while any is left and then
// measure what waits until the last read has ended (Serve, Close).
#pragma once

#include <cstddef>
#include <deque>
#include <functional>

#include "platform/worker_threads.h"

namespace pyx::k7 {

class StretchQueue {
public:
  explicit StretchQueue(std::size_t waiting);

  // The stretches of one band's read, counted so that the read can wait for its own.
  class Group {
  public:
    // Whether a stretch of the group failed for want of memory.
    bool outOfMemory() const { return outOfMemory_; }

  private:
    friend class StretchQueue;
    std::size_t pending_ = 0;
    bool outOfMemory_ = false;
  };

  // Queues `measure` for `group` (measuring the oldest waiting first where the queue is full).
  void Push(Group& group, std::function<void()> measure);
  // Measures what waits, on the calling thread, until every stretch of `group` is measured.
  void Drain(Group& group);
  // Measures what waits until Close() has been called and nothing waits.
  void Serve();
  // No read queues another stretch.
  void Close();

private:
  struct Task {
    Group* group = nullptr;
    std::function<void()> measure;
  };
  // Takes the oldest task, under the lock; false where none waits.
  bool TakeOldest(Task& task);
  // Runs `task` without the lock and counts it done.
  void Run(Task& task);

  std::size_t waiting_;
  WorkerMonitor monitor_;
  std::deque<Task> tasks_;
  bool closed_ = false;
};

} // namespace pyx::k7
