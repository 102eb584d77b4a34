#if !defined(_WIN32)

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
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
  std::atomic<int> running{count};
  std::vector<std::thread> threads;
  threads.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    threads.emplace_back([&work, &running, i] {
      work(i);
      running.fetch_sub(1);
    });
  }
  while (running.load() > 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(tickMilliseconds));
    if (tick) tick();
  }
  for (std::thread& t : threads)
    t.join();
}

int ProcessorCount() {
  const unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : static_cast<int>(n);
}

} // namespace pyx

#endif
