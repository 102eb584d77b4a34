// k7.open, the Recording and its Band objects, and k7.RecordingError.
#pragma once

#include <pybind11/pybind11.h>

namespace pyx::python {

void RegisterRecording(pybind11::module_& m);

} // namespace pyx::python
