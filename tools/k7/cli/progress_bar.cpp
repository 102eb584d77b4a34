/*
 * Turns a count of bytes done into one text line and redraws it in place on standard error. Draw
 * loads the atomic counter that Add raises, measures the time since construction and hands both to
 * Line, whose result depends on its arguments alone. Finish blanks the line Draw left and does
 * nothing when none was drawn.
 */
#include "tools/k7/cli/progress_bar.h"

#include <cmath>
#include <cstdio>

#include "platform/terminal.h"

namespace pyx::k7 {

namespace {
std::string Size(double bytes) {
  const char* units[] = {"B", "KiB", "MiB", "GiB", "TiB"};
  int u = 0;
  while (bytes >= 1024.0 && u < 4) {
    bytes /= 1024.0;
    ++u;
  }
  char buf[32];
  std::snprintf(buf, sizeof buf, u == 0 ? "%.0f %s" : "%.1f %s", bytes, units[u]);
  return buf;
}

std::string Duration(double seconds) {
  const long long s = std::llround(seconds);
  char buf[32];
  if (s >= 3600) {
    std::snprintf(buf, sizeof buf, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
  } else {
    std::snprintf(buf, sizeof buf, "%lld:%02lld", s / 60, s % 60);
  }
  return buf;
}
} // namespace

ProgressBar::ProgressBar(std::uint64_t totalBytes, std::string what)
    : enabled_(StandardErrorIsTerminal()), what_(std::move(what)), total_(totalBytes),
      start_(std::chrono::steady_clock::now()), last_(start_) {}

std::string ProgressBar::Line(const std::string& what, std::uint64_t done, std::uint64_t total,
                              double seconds, int width) {
  // A total of zero counts as finished, which also avoids dividing zero by zero.
  const double fraction = total == 0 ? 1.0 : static_cast<double>(done) / static_cast<double>(total);
  const double f = fraction > 1.0 ? 1.0 : fraction;
  const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0.0;
  // The test done < total also keeps the unsigned subtraction from wrapping when more bytes arrive
  // than the total.
  const std::string rest =
      rate > 0 && done < total ? Duration(static_cast<double>(total - done) / rate) + " left" : "";
  const std::string tail = " " + Size(static_cast<double>(done)) + " of " +
                           Size(static_cast<double>(total)) + ", " + Size(rate) + "/s" +
                           (rest.empty() ? "" : ", " + rest);
  std::string line = what + " [";
  // The 1 leaves room for the closing bracket. For "report", 512 of 1024 bytes after 2 s in 79
  // columns, the head takes 8 and the tail 37, so 33 cells remain and 17 are filled.
  const int bar = width - static_cast<int>(line.size() + tail.size()) - 1;
  const int filled = bar > 0 ? static_cast<int>(std::lround(f * bar)) : 0;
  for (int i = 0; i < bar; ++i)
    line += i < filled ? '#' : '.';
  return line + "]" + tail;
}

void ProgressBar::Draw(bool force) {
  if (!enabled_) return;
  const auto now = std::chrono::steady_clock::now();
  // last_ starts at the construction time, so the first unforced drawing waits 200 ms as well.
  if (!force && now - last_ < std::chrono::milliseconds(200)) return;
  last_ = now;
  const double seconds = std::chrono::duration<double>(now - start_).count();
  const std::string line = Line(what_, done_.load(std::memory_order_relaxed), total_, seconds, 79);
  std::fprintf(stderr, "\r%s", line.c_str());
  std::fflush(stderr);
  drawn_ = true;
}

void ProgressBar::Finish() {
  if (!enabled_ || !drawn_) return;
  std::fprintf(stderr, "\r%79s\r", "");
  std::fflush(stderr);
  drawn_ = false;
}

} // namespace pyx::k7
