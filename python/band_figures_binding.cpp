/*
 * Turns a Python request for a band's densities, coherence or channel health into one
 * k7::FigureRequest, runs it and packs the resulting k7::BandFigures into dicts and numpy arrays.
 * The three entry points share Read, which computes with the GIL released; the density and
 * coherence ones also share Account for the description of the Welch average. A segment length and
 * channel names are checked while the request is built, so a bad argument is refused before the
 * recording is read.
 */
#include "python/band_figures_binding.h"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include "python/recording_errors.h"
#include "python/without_gil.h"
#include "tools/k7/run/band_end_text.h"
#include "tools/k7/spectra/band_figures.h"

namespace py = pybind11;

namespace pyx::python {
namespace {

// None: 0 (by the rule); else a whole number within 2 to kWelchLengthLimit.
std::int64_t WelchLengthOf(const py::object& nperseg) {
  if (nperseg.is_none()) return 0;
  const std::string limit = k7::Grouped(static_cast<std::uint64_t>(k7::kWelchLengthLimit));
  // A bool is an int to Python, so True would otherwise pass as 1. The index check lets numpy's
  // integers through as well, and refuses a float even when it is whole, such as 256.0.
  if (PyBool_Check(nperseg.ptr()) || !PyIndex_Check(nperseg.ptr())) {
    throw py::type_error("nperseg: None or a whole number of 2 to " + limit + ", not " +
                         std::string(Py_TYPE(nperseg.ptr())->tp_name));
  }
  // PyNumber_Index returns a new reference, which reinterpret_steal takes over; null means that
  // the conversion raised, and that error is passed on.
  const auto n = py::reinterpret_steal<py::int_>(PyNumber_Index(nperseg.ptr()));
  if (!n) throw py::error_already_set();
  // Compared as Python ints, so that a number past 64 bits, such as 2**70, gets this message and
  // the cast below cannot overflow.
  if (n < py::int_(2) || n > py::int_(k7::kWelchLengthLimit)) {
    throw py::value_error("nperseg: None or a whole number of 2 to " + limit + ", not " +
                          py::str(py::handle(n)).cast<std::string>());
  }
  return n.cast<std::int64_t>();
}

k7::BandFigures Read(const FigureSource& s, const k7::FigureRequest& request) {
  const OpenedRecording& opened = *s.opened;
  return Guarded(opened.path, [&] {
    k7::BandFigures f = WithoutGil([&] {
      return k7::ReadBandFigures(opened.path, opened.header, request, *s.plans, &opened.reading);
    });
    const std::string fault = ReadFault(f.inspection);
    if (!fault.empty()) throw RecordingFault(fault);
    return f;
  });
}

py::array_t<double> Array(const std::vector<double>& v) {
  // Without a base object the constructor copies the data, so the array outlives the vector it was
  // made from.
  return py::array_t<double>(static_cast<py::ssize_t>(v.size()), v.data());
}

// What the Welch average was made of, in the names scipy.signal.welch gives its parameters.
py::dict Account(const k7::BandFigures& f) {
  py::dict d;
  d["frequency"] = Array(f.frequencies);
  d["rate"] = f.welch.rate;
  d["nperseg"] = f.welch.nperseg;
  d["noverlap"] = f.welch.noverlap;
  d["nfft"] = f.welch.nperseg;
  d["window"] = "hann";
  d["detrend"] = "constant";
  d["scaling"] = "density";
  d["average"] = "mean";
  d["onesided"] = true;
  d["resolution"] = f.welch.nperseg > 0 ? f.welch.resolution() : 0.0;
  d["enbw_bins"] = f.equivalentNoiseBins; // the Hann window's, 1.5 for a long one
  d["nperseg_rule"] = f.lengthByRule ? k7::kWelchLengthRule : "given";
  d["welch_segments"] = f.welchSegments;
  py::list averaged;
  py::list leftOut;
  std::string note;
  for (const k7::SegmentUse& s : f.segments) {
    // With nperseg 1,024, a segment of 900 samples yields no Welch segment: its number goes to the
    // left-out list and the note gives both lengths.
    if (s.welchSegments > 0) {
      averaged.append(s.number);
      continue;
    }
    leftOut.append(s.number);
    if (f.welch.nperseg == 0) continue;
    if (!note.empty()) note += "; ";
    note += "segment " + std::to_string(s.number) + " (" + k7::Grouped(s.scans) +
            " samples) is shorter than one Welch segment (" + k7::Grouped(f.welch.nperseg) +
            " samples) and left out";
  }
  if (f.welch.nperseg == 0) {
    note = "no spectrum: the band's longest segment holds fewer than " +
           std::to_string(k7::kShortestSpectrumSegment) + " samples";
  }
  d["segments_averaged"] = averaged;
  d["segments_left_out"] = leftOut;
  d["note"] = note;
  return d;
}

// Collects the names it passes, so that when none matches the error can list every channel.
int ChannelIndex(const OpenedRecording& opened, const std::string& name) {
  std::string names;
  const auto& channels = opened.header.channels;
  for (std::size_t i = 0; i < channels.size(); ++i) {
    if (channels[i].Name() == name) return static_cast<int>(i);
    names += (names.empty() ? "" : ", ") + channels[i].Name();
  }
  throw py::value_error("channel " + name + ": the band's channels are " + names);
}

} // namespace

py::dict DensityParts(const FigureSource& source, k7::ValueUnits units, const py::object& nperseg) {
  k7::FigureRequest request;
  request.band = source.band;
  request.units = units;
  request.coils = source.tables->Coils();
  request.nperseg = WelchLengthOf(nperseg);
  const k7::BandFigures f = Read(source, request);
  py::dict d = Account(f);
  const auto channels = static_cast<py::ssize_t>(f.densities.size());
  const auto bins = static_cast<py::ssize_t>(f.frequencies.size());
  py::array_t<double> density({channels, bins});
  py::list unitList;
  py::list perFrequency;
  for (py::ssize_t c = 0; c < channels; ++c) {
    const k7::ChannelDensity& cd = f.densities[static_cast<std::size_t>(c)];
    // Row c starts at (c, 0) and its bins are contiguous; the new array is not zeroed, so the copy
    // has to fill the whole row.
    std::copy(cd.density.begin(), cd.density.end(), density.mutable_data(c, 0));
    unitList.append(cd.unit);
    perFrequency.append(cd.calibratedPerFrequency);
  }
  d["density"] = density;
  d["units"] = unitList;
  d["calibrated_per_frequency"] = perFrequency;
  return d;
}

py::dict CoherenceParts(const FigureSource& source, const std::string& first,
                        const std::string& second, const py::object& nperseg) {
  // Units and coils are left at their defaults: coherence is normalised by the power of both
  // channels, so a constant factor on either cancels.
  k7::FigureRequest request;
  request.band = source.band;
  request.nperseg = WelchLengthOf(nperseg);
  request.pairs.emplace_back(ChannelIndex(*source.opened, first),
                             ChannelIndex(*source.opened, second));
  const k7::BandFigures f = Read(source, request);
  py::dict d = Account(f);
  // One pair was asked for, so the first result is its own; an empty list gives an empty array, as
  // front() on it would be undefined.
  d["coherence"] = Array(f.coherences.empty() ? std::vector<double>() : f.coherences.front());
  return d;
}

py::dict HealthParts(const FigureSource& source, k7::ValueUnits units) {
  k7::FigureRequest request;
  request.band = source.band;
  request.units = units;
  request.coils = source.tables->Coils();
  const k7::BandFigures f = Read(source, request);
  py::dict all;
  const auto& channels = source.opened->header.channels;
  for (std::size_t c = 0; c < channels.size() && c < f.health.size(); ++c) {
    const k7::ChannelHealth& h = f.health[c];
    py::dict d;
    d["samples"] = h.samples;
    d["saturated"] = h.saturated;
    d["longest_flat_run"] = h.longestFlatRun;
    d["mean"] = h.mean;
    d["rms"] = h.rms;
    d["drift"] = h.drift;
    d["units"] = f.valueUnits[c];
    d["drift_units"] = f.valueUnits[c] + "/h";
    py::dict mains;
    // A channel without mains levels keeps an empty dict, so the "mains" key is there for it too.
    if (c < f.mains.size()) {
      for (const k7::MainsLevel& m : f.mains[c])
        mains[py::float_(m.frequency)] = m.level;
    }
    d["mains"] = mains;
    d["nperseg"] = f.welch.nperseg;
    all[py::str(channels[c].Name())] = d;
  }
  return all;
}

} // namespace pyx::python
