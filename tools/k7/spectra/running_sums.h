// The sum of n values in four running sums (kept in registers, which the compiler may pair in
// vector registers), added pairwise at the end: the same bits for the same values wherever they
// lie, the means of the Welch segments and of the health's stretches alike.
#pragma once

#include <cstddef>

namespace pyx::k7 {

inline double SumOf(const double* x, std::size_t n) {
  double s0 = 0.0;
  double s1 = 0.0;
  double s2 = 0.0;
  double s3 = 0.0;
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    s0 += x[i];
    s1 += x[i + 1];
    s2 += x[i + 2];
    s3 += x[i + 3];
  }
  for (; i < n; ++i)
    s0 += x[i];
  return (s0 + s1) + (s2 + s3);
}

} // namespace pyx::k7
