// A band's figures of a data-quality report in Python (tools/k7/spectra/band_figures.h): the
// parts k7/_spectra.py makes its DataArrays and dicts of, computed by k7's own code with the GIL
// released. The FFT plans are the module's one cache, handed down from k7.open to every band.
#pragma once

#include <memory>
#include <string>

#include <pybind11/pybind11.h>

#include "python/opened_recording.h"
#include "python/recording_tables.h"
#include "tools/k7/export/formats/channel_units.h"
#include "tools/k7/spectra/fft_plans.h"

namespace pyx::python {

struct FigureSource {
  std::shared_ptr<const OpenedRecording> opened;
  std::shared_ptr<const RecordingTables> tables;
  std::shared_ptr<k7::FftPlans> plans;
  int band = 1;
};

// The densities of every channel: "frequency" (Hz), "density" (channels x bins, float64), per
// channel "units" and "calibrated_per_frequency", and the Welch average's account ("nperseg",
// "noverlap", "window", "welch_segments", "segments_averaged", "segments_left_out", "note", ...).
// `nperseg`: None (by the rule) or a whole number of 2 to 2^24; ValueError otherwise.
pybind11::dict DensityParts(const FigureSource& source, k7::ValueUnits units,
                            const pybind11::object& nperseg);

// The coherence of two channels named as the band names them ("Ex", "Hy"), of the host's values:
// "frequency", "coherence" and the same account; ValueError for a name the band has not.
pybind11::dict CoherenceParts(const FigureSource& source, const std::string& first,
                              const std::string& second, const pybind11::object& nperseg);

// Per channel name a dict of its health: "saturated", "longest_flat_run", "samples", "mean",
// "rms", "drift" (per hour), "units", "drift_units", "mains" ({frequency: level}), with the
// length of the Welch segments the mains levels come from ("nperseg").
pybind11::dict HealthParts(const FigureSource& source, k7::ValueUnits units);

} // namespace pyx::python
