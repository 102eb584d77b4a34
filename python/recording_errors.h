// The module's exceptions. What the core throws while a recording is read is turned, with the
// recording's path, into the binding's one C++ exception (RecordingFailure, by Guarded), and one
// translator, registered once for the whole module, turns that, and a recording's own faults
// wherever they are thrown (the export binding's calls too), into Python's: FileNotFoundError,
// k7.RecordingError, MemoryError, RuntimeError. The unwinding that ends a thread as the
// interpreter finalises (WithoutGil) goes on through.
#pragma once

#include <cxxabi.h>

#include <new>
#include <stdexcept>
#include <string>

#include <pybind11/pybind11.h>

#include "python/band_read.h"
#include "python/opened_recording.h"

namespace pyx::python {

class RecordingFailure : public std::runtime_error {
public:
  enum class Kind {
    kMissing,     // nothing lies at the path: FileNotFoundError
    kFault,       // the recording cannot be read: k7.RecordingError
    kOutOfMemory, // MemoryError
    kCore,        // anything else the core threw: RuntimeError
  };
  RecordingFailure(Kind kind, std::string path, const std::string& line)
      : std::runtime_error(line), kind_(kind), path_(std::move(path)) {}
  Kind kind() const { return kind_; }
  const std::string& path() const { return path_; }

private:
  Kind kind_;
  std::string path_;
};

// Runs `body`; what it throws leaves as a RecordingFailure of the recording at `path` (Python's
// own errors and the finalising interpreter's unwinding as they are).
template <typename Body> auto Guarded(const std::string& path, Body&& body) -> decltype(body()) {
  using Kind = RecordingFailure::Kind;
  try {
    return body();
  } catch (abi::__forced_unwind&) {
    throw;
  } catch (pybind11::error_already_set&) {
    throw;
  } catch (const pybind11::builtin_exception&) {
    throw;
  } catch (const RecordingFailure&) {
    throw;
  } catch (const RecordingMissing& e) {
    throw RecordingFailure(Kind::kMissing, path, e.what());
  } catch (const RecordingFault& e) {
    throw RecordingFailure(Kind::kFault, path, e.what());
  } catch (const ArrayOutOfMemory& e) {
    throw RecordingFailure(Kind::kOutOfMemory, path, path + ": " + e.what());
  } catch (const std::bad_alloc&) {
    throw RecordingFailure(Kind::kOutOfMemory, path, path + ": out of memory");
  } catch (const std::exception& e) {
    throw RecordingFailure(Kind::kCore, path, path + ": " + e.what());
  } catch (...) {
    throw RecordingFailure(Kind::kCore, path, path + ": the core failed");
  }
}

// Adds k7.RecordingError to the module and registers the translator.
void RegisterRecordingErrors(pybind11::module_& m);

} // namespace pyx::python
