// Work run without the GIL, so that other Python threads run meanwhile, and the GIL taken back
// after it in a way that lets an interpreter that is finalising end the thread.
//
// Once the interpreter finalises, a thread other than the finalising one that asks for the GIL
// back is ended by the interpreter (pthread_exit), which glibc does by unwinding the thread's
// stack with an exception that may be caught only to be thrown on (abi::__forced_unwind). A
// daemon thread in the middle of a read when the program ends meets exactly that. pybind11's
// gil_scoped_release takes the GIL back in its destructor, and a destructor is noexcept: the
// unwinding stops there and the process aborts ("terminate called without an active exception").
// WithoutGil takes it back in plain code instead, so that the thread ends as the interpreter's own
// daemon threads end. What that asks of the code around it:
// - every catch the unwinding passes through lets it on (Guarded, recording_errors.h);
// - no noexcept function is on the way (a destructor, a callback declared noexcept);
// - no frame on the way owns a Python object, whose release would touch the interpreter without
//   the GIL: take the arguments as C++ values and make Python objects after the work.
#pragma once

#include <cxxabi.h>

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

#include <pybind11/pybind11.h>

namespace pyx::python {

// Runs `work` (C++ data only, no Python object touched) without the GIL and returns its result,
// or throws what it threw, once the GIL is held again.
template <typename Work> auto WithoutGil(Work&& work) -> decltype(work()) {
  using Result = decltype(work());
  PyThreadState* const thread = PyEval_SaveThread();
  std::exception_ptr failure;
  if constexpr (std::is_void_v<Result>) {
    try {
      std::forward<Work>(work)();
    } catch (abi::__forced_unwind&) {
      throw; // the thread ends without the GIL, as it was
    } catch (...) {
      failure = std::current_exception();
    }
    PyEval_RestoreThread(thread); // may end the thread: see above
    if (failure) std::rethrow_exception(failure);
  } else {
    std::optional<Result> result;
    try {
      result.emplace(std::forward<Work>(work)());
    } catch (abi::__forced_unwind&) {
      throw;
    } catch (...) {
      failure = std::current_exception();
    }
    PyEval_RestoreThread(thread);
    if (failure) std::rethrow_exception(failure);
    return std::move(*result);
  }
}

} // namespace pyx::python
