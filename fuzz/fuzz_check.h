// How the fuzz targets report a broken rule: a line on standard error naming the rule and two
// values, then abort(), which libFuzzer and the replay programs both take as a failure.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace pyx::fuzz {

[[noreturn]] inline void Broken(const char* target, const char* rule, long long a, long long b) {
  std::fprintf(stderr, "%s fuzz: %s (%lld, %lld)\n", target, rule, a, b);
  std::abort();
}

inline void Require(const char* target, bool holds, const char* rule, long long a, long long b) {
  if (!holds) Broken(target, rule, a, b);
}

} // namespace pyx::fuzz
