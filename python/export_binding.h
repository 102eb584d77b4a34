// The export of recordings from Python, as k7 export writes them.
#pragma once

#include <pybind11/pybind11.h>

namespace pyx::python {

void RegisterExport(pybind11::module_& m);

} // namespace pyx::python
