// Crossing to the host: truth values, host pointers and procedure addresses, and in-place views
// of host arrays. The host speaks plain addresses; these helpers are the only checks made on them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pyx {

// Truth values at the boundary are signed 32-bit: true is all bits set, false is 0, and a value
// is tested by its lowest bit.
using Truth = std::int32_t;
inline constexpr Truth kTrue = -1;
inline constexpr Truth kFalse = 0;
constexpr bool IsTrue(Truth t) {
  return (t & 1) != 0;
}

// A pointer or procedure address from the host is present when it is not null.
template <typename P> constexpr bool Present(P* pointer) {
  return pointer != nullptr;
}

// A procedure address from the host, taken unchanged as a callable of type Fn.
template <typename Fn> Fn ToCallable(void* address) {
  return reinterpret_cast<Fn>(address);
}

// A host pointer and count seen in place as an array numbered from 1.
template <typename T> class ArrayView {
public:
  ArrayView(const T* first, std::int32_t count) : first_(first), count_(count) {}
  std::int32_t count() const { return count_; }
  const T& operator[](std::int32_t i) const { return first_[i - 1]; }

private:
  const T* first_;
  std::int32_t count_;
};

} // namespace pyx
