// The Python module's export (k7._k7): k7 export's own plan, checks and per-recording export,
// for k7.dask to run as tasks (python/k7/dask.py).
#pragma once

#include <pybind11/pybind11.h>

namespace pyx::python {

void RegisterExport(pybind11::module_& m);

} // namespace pyx::python
