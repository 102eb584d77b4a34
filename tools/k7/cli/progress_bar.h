// A progress bar on the terminal: bytes done of bytes total, the rate and the time left, redrawn
// in place on standard error at most a few times a second. Nothing at all when standard error is
// not a terminal. Workers add bytes from any thread; one thread draws.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

namespace pyx::k7 {

class ProgressBar {
public:
  ProgressBar(std::uint64_t totalBytes, std::string what);
  ~ProgressBar() { Finish(); }

  bool enabled() const { return enabled_; }
  void Add(std::uint64_t bytes) { done_.fetch_add(bytes, std::memory_order_relaxed); }
  // Redraws when enough time has passed since the last drawing (or when `force`).
  void Draw(bool force = false);
  // Clears the bar's line.
  void Finish();

  // The bar's text for `done` of `total` bytes after `seconds` (for tests), `width` columns.
  static std::string Line(const std::string& what, std::uint64_t done, std::uint64_t total,
                          double seconds, int width);

private:
  bool enabled_;
  bool drawn_ = false;
  std::string what_;
  std::uint64_t total_;
  std::atomic<std::uint64_t> done_{0};
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point last_;
};

} // namespace pyx::k7
