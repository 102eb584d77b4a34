// The binding of a recording: every entry point turns what the core may throw into the module's
// exception of a recording (Guarded, recording_errors.h), which its one translator raises in
// Python, and every read of band files runs without the GIL, on C++ data only (WithoutGil: a
// thread that the interpreter ends as it finalises ends quietly).
#include "python/recording_binding.h"

#include <cerrno>
#include <memory>
#include <new>
#include <string>
#include <utility>

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include "bands/band_table.h"
#include "python/band_figures_binding.h"
#include "python/band_read.h"
#include "python/band_units.h"
#include "python/opened_recording.h"
#include "python/recording_errors.h"
#include "python/recording_tables.h"
#include "python/without_gil.h"
#include "station/station_query.h"
#include "tools/k7/export/export_option_table.h"
#include "tools/k7/export/formats/channel_codes.h"
#include "tools/k7/export/formats/channel_response.h"
#include "tools/k7/export/formats/channel_units.h"
#include "tools/k7/inspect/inspect_json_stream.h"
#include "tools/k7/inspect/inspect_report.h"
#include "tools/k7/run/sample_times.h"
#include "tools/k7/run/utc_time.h"
#include "tools/k7/run/valid_text.h"

namespace py = pybind11;

namespace pyx::python {
namespace {

// A text of the system's narrow encoding (a path, a line naming one) as Python's own file names
// are: undecodable bytes kept as surrogates.
py::str NarrowText(const std::string& bytes) {
  PyObject* s =
      PyUnicode_DecodeFSDefaultAndSize(bytes.data(), static_cast<Py_ssize_t>(bytes.size()));
  if (s == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::str>(s);
}

// A stored text as k7 inspect --json shows it: made valid text (tools/k7/valid_text.h), what is
// not replaced by U+FFFD.
py::str StoredText(const std::string& bytes) {
  const std::string valid = k7::ValidText(bytes);
  PyObject* s = PyUnicode_DecodeUTF8(valid.data(), static_cast<Py_ssize_t>(valid.size()), nullptr);
  if (s == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::str>(s);
}

py::object StoredValueObject(const StoredValue& v) {
  switch (v.kind) {
  case StoredValue::Kind::kNull:
    return py::none();
  case StoredValue::Kind::kInteger:
    return py::int_(v.integer);
  case StoredValue::Kind::kReal:
    return py::float_(v.real);
  case StoredValue::Kind::kText:
    return StoredText(v.bytes);
  case StoredValue::Kind::kBlob:
    return py::bytes(v.bytes);
  }
  return py::none();
}

// The array owns the storage the band was read into: no copy. numpy is imported first: pybind11
// looks numpy's C API up once, in a static whose first use imports numpy, and an import runs
// Python code that lets other threads run; one of them reaching that static meanwhile would wait
// for it holding the GIL, for ever.
template <typename T>
py::array OwningArray(SampleStorage storage, const std::vector<py::ssize_t>& shape) {
  py::module_::import("numpy");
  if (!storage) return py::array_t<T>(shape);
  void* data = storage.release();
  py::capsule owner(data, [](void* p) { FreeStorage()(p); });
  return py::array_t<T>(shape, static_cast<T*>(data), owner);
}

// scans x channels samples.
template <typename T>
py::array SampleArray(SampleStorage storage, std::int64_t scans, std::int32_t channels) {
  if (scans == 0) storage.reset();
  return OwningArray<T>(std::move(storage),
                        {static_cast<py::ssize_t>(scans), static_cast<py::ssize_t>(channels)});
}

// A band number as the host knows them: a whole number (not a truth value), 1 to 5.
int BandNumber(const py::handle& number) {
  if (PyBool_Check(number.ptr()) || !PyIndex_Check(number.ptr())) {
    throw py::type_error("band number: a whole number 1 to 5, not " +
                         std::string(Py_TYPE(number.ptr())->tp_name));
  }
  const auto n = py::reinterpret_steal<py::int_>(PyNumber_Index(number.ptr()));
  if (!n) throw py::error_already_set();
  if (n < py::int_(1) || n > py::int_(kBandCount)) {
    throw py::value_error("band " + py::str(py::handle(n)).cast<std::string>() +
                          ": bands are numbered 1 to 5");
  }
  return n.cast<int>();
}

// The units a band's values are asked in ("host" or "physical"); ValueError with k7 export's
// refusal of --units for any other name.
k7::ValueUnits UnitsNamed(const std::string& name) {
  k7::ValueUnits units = k7::ValueUnits::kHost;
  if (UnitsOfName(name, units)) return units;
  for (const k7::ExportOptionRow& row : k7::ExportOptionTable()) {
    if (row.name == "units") throw py::value_error(k7::ExportOptionRefusal(row, name));
  }
  throw py::value_error("units: host or physical");
}

// The values of `host` (float32, scans x channels) in the channels' units, as float64.
py::array ScaledArray(const py::array& host, const std::vector<ChannelUnit>& units) {
  const auto in = py::array_t<float, py::array::c_style>::ensure(host);
  const py::ssize_t scans = in.shape(0);
  py::array_t<double> out({scans, in.shape(1)});
  const float* from = in.data();
  double* to = out.mutable_data();
  WithoutGil([&] { ScaleValues(from, to, scans, units); });
  return out;
}

class Band;

class Recording {
public:
  Recording(OpenedRecording opened, RecordingTables tables, std::shared_ptr<k7::FftPlans> plans)
      : opened_(std::make_shared<const OpenedRecording>(std::move(opened))),
        tables_(std::make_shared<const RecordingTables>(std::move(tables))),
        plans_(std::move(plans)) {}

  const std::string& path() const { return opened_->path; }

  py::dict Station() const {
    py::dict d;
    for (int c = 0; c < kStationColumnCount; ++c)
      d[kStationColumns[c]] = StoredValueObject(opened_->row().columns[c]);
    return d;
  }

  // The object of k7 inspect --json; where a string had to be made valid text, a UnicodeWarning
  // says so in the words k7 inspect --json says it on standard error.
  py::object Inspect() const {
    k7::ReplacedTexts replaced;
    const std::string text = Guarded(path(), [&] {
      return WithoutGil([&] {
        auto state = std::make_unique<ConverterState>();
        const k7::Inspection in =
            k7::InspectRecording(path(), *state, nullptr, 0, &opened_->reading);
        if (in.run.report.OutOfMemory()) throw std::bad_alloc();
        return k7::RecordingJsonText(k7::InspectJson(in, tables_->clockOffset), replaced);
      });
    });
    if (!replaced.empty()) {
      py::module_::import("warnings")
          .attr("warn")(NarrowText(replaced.Note(path() + ": inspect()")),
                        py::handle(PyExc_UnicodeWarning), 2);
    }
    return py::module_::import("json").attr("loads")(py::bytes(text));
  }

  std::shared_ptr<const OpenedRecording> opened() const { return opened_; }
  std::shared_ptr<const RecordingTables> tables() const { return tables_; }
  std::shared_ptr<k7::FftPlans> plans() const { return plans_; }

private:
  std::shared_ptr<const OpenedRecording> opened_;
  std::shared_ptr<const RecordingTables> tables_;
  std::shared_ptr<k7::FftPlans> plans_;
};

class Band {
public:
  Band(std::shared_ptr<const OpenedRecording> opened, std::shared_ptr<const RecordingTables> tables,
       std::shared_ptr<k7::FftPlans> plans, int band)
      : opened_(std::move(opened)), tables_(std::move(tables)), plans_(std::move(plans)),
        band_(band) {}

  int number() const { return band_; }
  double rate() const { return kBandRates[band_ - 1]; }

  std::vector<std::string> Channels() const {
    std::vector<std::string> names;
    for (const k7::HeaderChannel& c : opened_->header.channels)
      names.push_back(c.Name());
    return names;
  }

  // The host's floats, or with units "physical" float64 in each channel's unit.
  py::array Values(const std::string& units) {
    const k7::ValueUnits u = UnitsNamed(units);
    py::array values = Read<float>(BandSamples::kValues);
    return u == k7::ValueUnits::kHost ? values : ScaledArray(values, UnitsOf(u));
  }
  py::array Counts() { return Read<std::int32_t>(BandSamples::kCounts); }

  // (start as numpy.datetime64[ns], first scan, scans, flag) per segment, from one read of the
  // band's marks, kept for the object's life.
  py::list Segments() {
    if (segments_.is_none()) segments_ = SegmentList(ReadNow(BandSamples::kNone));
    return segments_;
  }

  // The values, the time of each scan (int64 nanoseconds since 1970) and the segments, all from
  // one read: what a Dataset of the band is made of.
  py::tuple DatasetParts(const std::string& units) {
    const k7::ValueUnits u = UnitsNamed(units);
    BandRead r = ReadNow(BandSamples::kValues);
    auto [time, segments] = TimesAndSegments(r);
    py::array values = SampleArray<float>(std::move(r.samples), r.scans, r.channels);
    if (u != k7::ValueUnits::kHost) values = ScaledArray(values, UnitsOf(u));
    return py::make_tuple(values, time, segments);
  }

  // The time of each scan and the segments, from one read of the band that keeps no sample: what
  // a lazy Dataset of the band is laid out by (k7.dask.open).
  py::tuple Layout() {
    const BandRead r = ReadNow(BandSamples::kNone);
    auto [time, segments] = TimesAndSegments(r);
    return py::make_tuple(time, segments);
  }

  // What the exports say of each channel: its unit (UDUNITS) and long name in `units`, azimuth
  // (degrees from north, 0 for a z sensor, as StationXML gives it, with the station table's
  // declination), dipole length (m, electric) or sensor serial number (magnetic), gain, and its
  // response as StationXML gives it (channel_response.h).
  py::list ChannelAttributes(const std::string& units) const {
    const std::vector<ChannelUnit> unitList = UnitsOf(UnitsNamed(units));
    const double declination = tables_->DeclinationOf(opened_->header);
    py::list list;
    std::size_t i = 0;
    for (const k7::HeaderChannel& c : opened_->header.channels) {
      py::dict a;
      a["units"] = unitList[i].udunits;
      a["long_name"] = unitList[i].longName;
      a["csv_units"] = unitList[i].scale.unit;
      ++i;
      a["azimuth"] = k7::NormalisedAzimuth(c, declination);
      if (c.kind == 1) {
        a["dipole_length"] = static_cast<double>(c.length);
      } else {
        a["sensor_serial"] = NarrowText(c.sensorText);
      }
      a["gain"] = k7::ChannelGain(c);
      ResponseAttributes(c, a);
      list.append(a);
    }
    return list;
  }

  // What the band's Dataset says of the recording.
  py::dict RecordingAttributes() const {
    py::dict a;
    a["rate"] = rate();
    a["band"] = band_;
    a["station"] = opened_->header.station;
    a["line"] = StoredText(opened_->header.line);
    a["path"] = NarrowText(opened_->path);
    a["clock_offset"] = tables_->clockOffset;
    return a;
  }

  // The figures of a data-quality report (band_figures_binding.h), in `units` where they have
  // units; k7/_spectra.py makes them DataArrays and dicts.
  py::dict DensityFigures(const std::string& units, const py::object& nperseg) const {
    return DensityParts(Source(), UnitsNamed(units), nperseg);
  }
  py::dict CoherenceFigures(const std::string& first, const std::string& second,
                            const py::object& nperseg) const {
    return CoherenceParts(Source(), first, second, nperseg);
  }
  py::dict HealthFigures(const std::string& units) const {
    return HealthParts(Source(), UnitsNamed(units));
  }

  // Where the station stood, from the station table's row for the recording; None where no
  // table is given or no row matches.
  py::object Position() const {
    const k7::StationPosition* p = tables_->PositionOf(opened_->header);
    if (p == nullptr) return py::none();
    py::dict d;
    d["latitude"] = p->latitude;
    d["longitude"] = p->longitude;
    d["elevation"] = p->elevation;
    d["depth"] = p->depth;
    if (p->site) d["site"] = StoredText(*p->site);
    return d;
  }

private:
  FigureSource Source() const { return {opened_, tables_, plans_, band_}; }

  std::vector<ChannelUnit> UnitsOf(k7::ValueUnits units) const {
    return ChannelUnits(opened_->header, units, tables_->Coils());
  }

  // The channel's response: its sensitivity (counts per unit of its input, at its frequency),
  // and each stage's units and gain; for a sensor's calibration its table.
  void ResponseAttributes(const k7::HeaderChannel& c, py::dict& a) const {
    const k7::ChannelResponse response = k7::ResponseOf(c, tables_->Coils());
    if (response.stages.empty()) return;
    a["sensitivity"] = response.Sensitivity();
    a["sensitivity_frequency"] = response.frequency;
    a["sensitivity_input_units"] = k7::StageInputUnit(response.stages.front().kind);
    a["sensitivity_output_units"] = "count";
    std::string stages;
    for (const k7::ResponseStage& s : response.stages) {
      if (!stages.empty()) stages += "; ";
      stages += std::string(k7::StageInputUnit(s.kind)) + " -> " + k7::StageOutputUnit(s.kind) +
                " x " + k7::Shortest(s.gain);
    }
    a["response_stages"] = stages;
    if (response.coil != nullptr) {
      std::vector<double> frequency;
      std::vector<double> amplitude;
      std::vector<double> phase;
      for (const k7::CalibrationPoint& p : response.coil->points) {
        frequency.push_back(p.frequency);
        amplitude.push_back(p.amplitude);
        phase.push_back(p.phase);
      }
      a["calibration_frequency"] = py::array_t<double>(frequency.size(), frequency.data());
      a["calibration_amplitude"] = py::array_t<double>(amplitude.size(), amplitude.data());
      a["calibration_phase"] = py::array_t<double>(phase.size(), phase.data());
    }
  }

  BandRead ReadNow(BandSamples what) {
    const std::string& path = opened_->path;
    return Guarded(path, [&] {
      BandRead r = WithoutGil([&] { return ReadBand(path, band_, what, &opened_->reading); });
      const std::string fault = ReadFault(r.inspection);
      if (!fault.empty()) throw RecordingFault(fault);
      if (r.arrayBytesDenied != 0)
        throw ArrayOutOfMemory(band_, SamplesName(what), r.arrayBytesDenied);
      // The clock offset moves every segment, so every time of the band.
      for (k7::BandSegment& s : r.inspection.bands[band_ - 1].segments)
        s.start += tables_->clockOffset;
      return r;
    });
  }

  py::list SegmentList(const BandRead& r) const {
    py::object datetime64 = py::module_::import("numpy").attr("datetime64");
    py::list list;
    std::int64_t first = 0;
    for (const k7::BandSegment& s : r.inspection.bands[band_ - 1].segments) {
      list.append(
          py::make_tuple(datetime64(k7::SampleNanos(s.start, 0, 1), "ns"), first, s.scans, s.flag));
      first += s.scans;
    }
    return list;
  }

  // The time of each scan of a read and its segments (kept for the object's life).
  std::pair<py::array, py::list> TimesAndSegments(const BandRead& r) {
    const k7::BandInspection& b = r.inspection.bands[band_ - 1];
    SampleStorage times =
        Guarded(opened_->path, [&] { return WithoutGil([&] { return SampleTimes(b, r.scans); }); });
    py::list segments = SegmentList(r);
    segments_ = segments;
    return {OwningArray<std::int64_t>(std::move(times), {static_cast<py::ssize_t>(r.scans)}),
            segments};
  }

  template <typename T> py::array Read(BandSamples what) {
    BandRead r = ReadNow(what);
    py::list segments = SegmentList(r);
    segments_ = segments;
    return SampleArray<T>(std::move(r.samples), r.scans, r.channels);
  }

  std::shared_ptr<const OpenedRecording> opened_;
  std::shared_ptr<const RecordingTables> tables_;
  std::shared_ptr<k7::FftPlans> plans_;
  int band_;
  py::object segments_ = py::none();
};

} // namespace

void RegisterRecording(py::module_& m) {
  // The module's one cache of FFT plans, shared by every recording it opens (fft_plans.h).
  auto plans = std::make_shared<k7::FftPlans>();

  py::class_<Band>(m, "Band", "One band of a recording, numbered 1 to 5 as the host knows them")
      .def_property_readonly("number", &Band::number)
      .def_property_readonly("rate", &Band::rate, "samples per second")
      .def_property_readonly("channels", &Band::Channels, "channel names, Ex Ey Hx Hy Hz")
      .def("values", &Band::Values, py::arg("units") = "host",
           "scans x channels: with units \"host\" (the default) float32, exactly the values the "
           "host receives (mV at the digitiser's input); with units \"physical\" float64, as k7 "
           "export --to csv --units physical gives them (mV/km, mV at the sensor, nT)")
      .def("counts", &Band::Counts, "int32 scans x channels: the raw 24-bit counts, sign-extended")
      .def_property_readonly("segments", &Band::Segments,
                             "(start as numpy.datetime64[ns], first scan, scans, flag) per segment")
      .def("_dataset_parts", &Band::DatasetParts, py::arg("units") = "host")
      .def("_layout", &Band::Layout)
      .def("_channel_attributes", &Band::ChannelAttributes, py::arg("units") = "host")
      .def("_recording_attributes", &Band::RecordingAttributes)
      .def("_position", &Band::Position)
      .def("_psd", &Band::DensityFigures, py::arg("units") = "host",
           py::arg("nperseg") = py::none())
      .def("_coherence", &Band::CoherenceFigures, py::arg("first"), py::arg("second"),
           py::arg("nperseg") = py::none())
      .def("_health", &Band::HealthFigures, py::arg("units") = "host");

  py::class_<Recording>(m, "Recording", "A recording (.mtb and its band files), read-only")
      .def_property_readonly("path", [](const Recording& r) { return NarrowText(r.path()); })
      .def_property_readonly("station", &Recording::Station,
                             "the stored stationInfo row: every column, None for NULL")
      .def("inspect", &Recording::Inspect, "the recording's object of k7 inspect --json")
      .def(
          "band",
          [](const Recording& r, const py::handle& number) {
            return Band(r.opened(), r.tables(), r.plans(), BandNumber(number));
          },
          py::arg("number"));

  m.def(
      "open_recording",
      // The paths as C++ values (bytes, os.fsencode's; empty: not given), so that no Python
      // object is held while the recording is read without the GIL. The clock offset comes as
      // its str(), checked as k7 export checks --clock-offset, before anything is read; then the
      // recording, then the tables, in k7 export's order.
      [plans](const std::string& narrow, const std::string& stations, const std::string& coils,
              const py::object& clockOffset) {
        const std::string offsetText = py::str(clockOffset);
        const std::string refusal = ClockOffsetOptionRefusal(offsetText);
        if (!refusal.empty())
          throw RecordingFailure(RecordingFailure::Kind::kFault, narrow, refusal);
        const auto offset = py::cast<std::int64_t>(py::int_(clockOffset));
        return Guarded(narrow, [&] {
          return WithoutGil([&] {
            OpenedRecording opened = OpenRecording(narrow);
            RecordingTables tables = ReadRecordingTables(stations, coils, offset);
            return Recording(std::move(opened), std::move(tables), plans);
          });
        });
      },
      py::arg("path"), py::arg("stations") = "", py::arg("coil_calibration") = "",
      py::arg("clock_offset") = 0);
}

} // namespace pyx::python
