// A minimal test harness for the programs that run under Wine (the Windows toolchain here has no
// threads library for a full test framework). TEST(Name) registers a case; EXPECT_* records a
// failure with its line and goes on; ASSERT_* also ends the case. main() runs every case and
// closes with "N passed, M failed".
#pragma once

#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace wine_check {

struct Case {
  const char* name;
  void (*run)();
};

inline std::vector<Case>& Cases() {
  static std::vector<Case> cases;
  return cases;
}
inline int& Failures() {
  static int failures = 0;
  return failures;
}
inline std::string& Context() {
  static std::string context;
  return context;
}

struct Registrar {
  Registrar(const char* name, void (*run)()) { Cases().push_back({name, run}); }
};

struct AssertionEnds {};

template <typename A, typename B>
bool Report(bool ok, const char* expr, const A& a, const B& b, const char* file, int line) {
  if (ok) return true;
  std::ostringstream s;
  s << file << ":" << line << ": " << expr << " (" << a << " vs " << b << ")";
  if (!Context().empty()) s << " [" << Context() << "]";
  std::printf("  FAILED %s\n", s.str().c_str());
  ++Failures();
  return false;
}

inline int RunAll() {
  int passed = 0, failed = 0;
  for (const Case& c : Cases()) {
    const int before = Failures();
    Context().clear();
    try {
      c.run();
    } catch (const AssertionEnds&) {
    }
    const bool ok = Failures() == before;
    std::printf("[%s] %s\n", ok ? "  OK  " : "FAILED", c.name);
    (ok ? passed : failed)++;
  }
  std::printf("%d passed, %d failed\n", passed, failed);
  return failed == 0 ? 0 : 1;
}

} // namespace wine_check

#define TEST(name)                                                                                 \
  static void name();                                                                              \
  static const wine_check::Registrar name##_registrar(#name, &name);                               \
  static void name()

#define EXPECT_OP(a, b, op)                                                                        \
  wine_check::Report((a)op(b), #a " " #op " " #b, (a), (b), __FILE__, __LINE__)
#define EXPECT_EQ(a, b) EXPECT_OP(a, b, ==)
#define EXPECT_NE(a, b) EXPECT_OP(a, b, !=)
#define EXPECT_TRUE(a) EXPECT_OP(static_cast<bool>(a), true, ==)
#define ASSERT_EQ(a, b)                                                                            \
  if (!EXPECT_EQ(a, b)) throw wine_check::AssertionEnds {                                          \
    }
#define ASSERT_NE(a, b)                                                                            \
  if (!EXPECT_NE(a, b)) throw wine_check::AssertionEnds {                                          \
    }
#define ASSERT_TRUE(a)                                                                             \
  if (!EXPECT_TRUE(a)) throw wine_check::AssertionEnds {                                           \
    }
