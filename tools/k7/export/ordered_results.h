// The results of a survey's recordings, finished by workers in any order, passed on in the
// recordings' order: each as soon as it and every earlier one are there, and dropped once passed
// on, so that what is held is only what waits for an earlier recording. One thread at a time
// passes results on (the others leave their result for it); nothing waits for a lock.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>

#include "tools/k7/export/recording_export.h"

namespace pyx::k7 {

class OrderedResults {
public:
  // `emit` receives every result once, in order, on whichever thread passes it on.
  OrderedResults(std::size_t count, std::function<void(const ExportResult&)> emit);
  ~OrderedResults();
  OrderedResults(const OrderedResults&) = delete;
  OrderedResults& operator=(const OrderedResults&) = delete;

  // The result of recording `index` (each once, from any thread).
  void Put(std::size_t index, ExportResult result);
  // Runs `work` while no result is being passed on, or skips it when one is (for a progress bar,
  // drawn between the lines).
  void WhenIdle(const std::function<void()>& work);

private:
  void Drain();

  std::size_t count_;
  std::function<void(const ExportResult&)> emit_;
  std::unique_ptr<std::atomic<ExportResult*>[]> slots_;
  std::size_t next_ = 0; // the next to pass on; only touched while `busy_` is held
  std::atomic<bool> busy_{false};
};

} // namespace pyx::k7
