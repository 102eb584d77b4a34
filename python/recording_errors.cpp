#include "python/recording_errors.h"

#include <cerrno>
#include <exception>

namespace py = pybind11;

namespace pyx::python {

namespace {

// A text of the system's narrow encoding as Python's own file names decode it.
py::str NarrowText(const std::string& s) {
  PyObject* text = PyUnicode_DecodeFSDefaultAndSize(s.data(), static_cast<Py_ssize_t>(s.size()));
  if (text == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::str>(text);
}

void Raise(RecordingFailure::Kind kind, const std::string& path, const std::string& line) {
  using Kind = RecordingFailure::Kind;
  switch (kind) {
  case Kind::kMissing: {
    py::object error = py::module_::import("builtins")
                           .attr("FileNotFoundError")(ENOENT, NarrowText(line), NarrowText(path));
    PyErr_SetObject(PyExc_FileNotFoundError, error.ptr());
    return;
  }
  case Kind::kFault:
    PyErr_SetObject(py::module_::import("k7._k7").attr("RecordingError").ptr(),
                    NarrowText(line).ptr());
    return;
  case Kind::kOutOfMemory:
    PyErr_SetObject(PyExc_MemoryError, NarrowText(line).ptr());
    return;
  case Kind::kCore:
    PyErr_SetString(PyExc_RuntimeError, line.c_str());
    return;
  }
}

void Translate(std::exception_ptr thrown) {
  using Kind = RecordingFailure::Kind;
  try {
    try {
      if (thrown) std::rethrow_exception(thrown);
    } catch (const RecordingFailure& e) {
      Raise(e.kind(), e.path(), e.what());
    } catch (const RecordingFault& e) { // its line names the recording
      Raise(Kind::kFault, "", e.what());
    }
  } catch (py::error_already_set& e) { // the message itself could not be made
    e.restore();
  }
}

} // namespace

void RegisterRecordingErrors(py::module_& m) {
  // The type only, held by the module: the module's one translator raises it.
  const py::exception<RecordingFault> type(m, "RecordingError", PyExc_Exception);
  static_cast<void>(type);
  py::register_exception_translator(&Translate);
}

} // namespace pyx::python
