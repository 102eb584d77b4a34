#include "tools/k7/export/ordered_results.h"

#include <utility>

namespace pyx::k7 {

OrderedResults::OrderedResults(std::size_t count, std::function<void(const ExportResult&)> emit)
    : count_(count), emit_(std::move(emit)), slots_(new std::atomic<ExportResult*>[count]) {
  for (std::size_t i = 0; i < count; ++i)
    slots_[i].store(nullptr);
}

OrderedResults::~OrderedResults() {
  for (std::size_t i = 0; i < count_; ++i)
    delete slots_[i].load();
}

void OrderedResults::Put(std::size_t index, ExportResult result) {
  slots_[index].store(new ExportResult(std::move(result)));
  Drain();
}

void OrderedResults::Drain() {
  // Whoever holds `busy_` passes on what is ready. A result put while the holder was letting go
  // is seen by its check after letting go (every step sequentially consistent), so none waits
  // for the next Put.
  for (;;) {
    if (busy_.exchange(true)) return;
    while (next_ < count_) {
      ExportResult* r = slots_[next_].load();
      if (r == nullptr) break;
      slots_[next_].store(nullptr);
      ++next_;
      emit_(*r);
      delete r;
    }
    const bool more = next_ < count_;
    const std::size_t next = next_;
    busy_.store(false);
    if (!more || slots_[next].load() == nullptr) return;
  }
}

void OrderedResults::WhenIdle(const std::function<void()>& work) {
  if (busy_.exchange(true)) return;
  work();
  busy_.store(false);
  // A result put while this ran found the holder busy: pass it on now.
  Drain();
}

} // namespace pyx::k7
