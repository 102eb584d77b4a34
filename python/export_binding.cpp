#include "python/export_binding.h"

namespace pyx::python {

void RegisterExport(pybind11::module_&) {}

} // namespace pyx::python
