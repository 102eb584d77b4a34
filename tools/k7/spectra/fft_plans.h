// Real-to-complex FFTs in single precision by FFTW, one plan per length, made once and shared by
// every thread that transforms. FFTW's planner is not thread-safe, its execution is: plans are
// made and destroyed under the cache's mutex, and each thread executes a plan on arrays of its own
// (FFTW's new-array interface), allocated by FftArray with FFTW's alignment, as the plan's were.
// A run (or the Python module) owns one cache and hands it to every reader of spectra.
#pragma once

#include <complex>
#include <cstddef>
#include <map>
#include <memory>

#include "platform/worker_threads.h"

struct fftwf_plan_s;

namespace pyx::k7 {

// An array of `size` elements of FFTW's alignment; throws std::bad_alloc where it cannot be had.
template <typename T> class FftArray {
public:
  FftArray() = default;
  explicit FftArray(std::size_t size);
  T* data() { return data_.get(); }
  const T* data() const { return data_.get(); }
  T& operator[](std::size_t i) { return data_.get()[i]; }
  const T& operator[](std::size_t i) const { return data_.get()[i]; }
  std::size_t size() const { return size_; }

private:
  struct Free {
    void operator()(T* p) const;
  };
  std::unique_ptr<T, Free> data_;
  std::size_t size_ = 0;
};

extern template class FftArray<float>;
extern template class FftArray<std::complex<float>>;

// The transform of `length` real samples into its length / 2 + 1 complex values (the
// non-negative frequencies), unnormalised, as numpy's rfft gives it.
class RealFft {
public:
  RealFft(fftwf_plan_s* plan, std::size_t length) : plan_(plan), length_(length) {}
  std::size_t length() const { return length_; }
  std::size_t bins() const { return length_ / 2 + 1; }
  // `in` of length() samples, `out` of bins() values, both from FftArray; `in` is kept.
  void Transform(FftArray<float>& in, FftArray<std::complex<float>>& out) const;
  fftwf_plan_s* plan() const { return plan_; }

private:
  fftwf_plan_s* plan_;
  std::size_t length_;
};

class FftPlans {
public:
  FftPlans() = default;
  ~FftPlans();
  FftPlans(const FftPlans&) = delete;
  FftPlans& operator=(const FftPlans&) = delete;

  // The plan of `length` samples (2 or more), made at its first use; it lives as long as the
  // cache. Throws std::bad_alloc where FFTW cannot make it.
  const RealFft& Of(std::size_t length);

private:
  WorkerMutex mutex_;
  std::map<std::size_t, std::unique_ptr<RealFft>> plans_;
};

} // namespace pyx::k7
