// OrderedResults: results put by several workers in any order come out once each, in order, every
// one passed on by the time the workers have put the last; the work asked for while idle (a
// progress bar's) never runs while a result is being passed on, and runs when none is.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <random>
#include <vector>

#include "platform/worker_threads.h"
#include "tools/k7/export/ordered_results.h"

namespace pyx::k7 {
namespace {

TEST(OrderedResults, ResultsPutByWorkersInAnyOrderComeOutOnceEachInOrderApartFromIdleWork) {
  constexpr std::size_t kCount = 20000;
  constexpr int kWorkers = 6;
  std::vector<std::size_t> emitted; // only touched by the one thread passing results on
  std::atomic<int> idle{0};
  std::atomic<bool> emitting{false};
  std::atomic<int> overlaps{0};
  OrderedResults results(kCount, [&](const ExportResult& r) {
    emitting.store(true);
    emitted.push_back(static_cast<std::size_t>(std::stoul(r.path)));
    emitting.store(false);
  });
  const auto idleWork = [&] {
    if (emitting.load()) overlaps.fetch_add(1);
    idle.fetch_add(1);
  };
  // Each worker takes every sixth result and puts them in a shuffled order.
  RunWorkers(
      kWorkers,
      [&](int w) {
        std::vector<std::size_t> mine;
        for (std::size_t i = static_cast<std::size_t>(w); i < kCount; i += kWorkers)
          mine.push_back(i);
        std::mt19937 random(static_cast<unsigned>(w));
        for (std::size_t chunk = 0; chunk < mine.size(); chunk += 50) {
          std::shuffle(mine.begin() + static_cast<std::ptrdiff_t>(chunk),
                       mine.begin() +
                           static_cast<std::ptrdiff_t>(std::min(chunk + 50, mine.size())),
                       random);
        }
        for (std::size_t i : mine) {
          ExportResult r;
          r.path = std::to_string(i);
          results.Put(i, std::move(r));
          if (i % 97 == 0) results.WhenIdle(idleWork);
        }
      },
      nullptr, 1);
  ASSERT_EQ(emitted.size(), kCount);
  for (std::size_t i = 0; i < kCount; ++i)
    ASSERT_EQ(emitted[i], i);
  EXPECT_EQ(overlaps.load(), 0) << "idle work ran while a result was passed on";
  const int before = idle.load();
  results.WhenIdle(idleWork); // nothing is being passed on now: it runs
  EXPECT_EQ(idle.load(), before + 1);
}

} // namespace
} // namespace pyx::k7
