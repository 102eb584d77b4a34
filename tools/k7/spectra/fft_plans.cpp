/*
 * Wraps FFTW's single-precision allocation, planning and execution. FftPlans::Of looks a length up
 * and plans it on first use, and the RealFft it returns runs that plan on the caller's arrays
 * without taking the lock. The cache, not RealFft, destroys the plans, so it must outlive every
 * transform.
 */
#include "tools/k7/spectra/fft_plans.h"

#include <new>

#include <fftw3.h>

namespace pyx::k7 {

template <typename T> FftArray<T>::FftArray(std::size_t size) : size_(size) {
  if (size == 0) return;
  // Without this test the byte count below could wrap round and yield too small an array.
  if (size > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_alloc();
  void* p = fftwf_malloc(size * sizeof(T));
  if (p == nullptr) throw std::bad_alloc();
  data_.reset(static_cast<T*>(p));
}

template <typename T> void FftArray<T>::Free::operator()(T* p) const {
  fftwf_free(p);
}

template class FftArray<float>;
template class FftArray<std::complex<float>>;

void RealFft::Transform(FftArray<float>& in, FftArray<std::complex<float>>& out) const {
  fftwf_execute_dft_r2c(plan_, in.data(), reinterpret_cast<fftwf_complex*>(out.data()));
}

FftPlans::~FftPlans() {
  const WorkerMutex::Hold lock(mutex_);
  for (auto& [length, plan] : plans_) {
    (void)length;
    fftwf_destroy_plan(plan->plan());
  }
}

const RealFft& FftPlans::Of(std::size_t length) {
  // Held through planning as well, so two threads asking for the same new length get one plan.
  const WorkerMutex::Hold lock(mutex_);
  auto found = plans_.find(length);
  if (found != plans_.end()) return *found->second;
  // Planned on arrays of the alignment every FftArray has; FFTW_ESTIMATE looks at neither, so the
  // same length always gets the same plan, and planning costs no transforms.
  FftArray<float> in(length);
  FftArray<std::complex<float>> out(length / 2 + 1);
  fftwf_plan plan = fftwf_plan_dft_r2c_1d(static_cast<int>(length), in.data(),
                                          reinterpret_cast<fftwf_complex*>(out.data()),
                                          FFTW_ESTIMATE | FFTW_PRESERVE_INPUT);
  if (plan == nullptr) throw std::bad_alloc();
  try {
    auto made = std::make_unique<RealFft>(plan, length);
    // The reference stays valid as the map grows, because the map holds a pointer to the object.
    const RealFft& kept = *made;
    plans_.emplace(length, std::move(made));
    return kept;
  } catch (...) {
    // RealFft does not free its plan, so a failed insertion must destroy it here.
    fftwf_destroy_plan(plan);
    throw;
  }
}

} // namespace pyx::k7
