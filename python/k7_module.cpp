// The extension module k7._k7: the plug-in's core in-process, as the k7 program runs it.
#include <pybind11/pybind11.h>

#include "python/export_binding.h"
#include "python/recording_binding.h"
#include "python/recording_errors.h"

PYBIND11_MODULE(_k7, m) {
  m.doc() = "Melvane K7 recordings read by the plug-in's own core";
  pyx::python::RegisterRecordingErrors(m);
  pyx::python::RegisterRecording(m);
  pyx::python::RegisterExport(m);
}
