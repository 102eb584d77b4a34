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
#include "python/band_read.h"
#include "python/opened_recording.h"
#include "python/recording_errors.h"
#include "python/without_gil.h"
#include "station/station_query.h"
#include "tools/k7/export/formats/channel_codes.h"
#include "tools/k7/export/formats/channel_units.h"
#include "tools/k7/inspect/inspect_json_stream.h"
#include "tools/k7/inspect/inspect_report.h"
#include "tools/k7/run/sample_times.h"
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

class Band;

class Recording {
public:
  explicit Recording(OpenedRecording opened)
      : opened_(std::make_shared<const OpenedRecording>(std::move(opened))) {}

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
        return k7::RecordingJsonText(k7::InspectJson(in), replaced);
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

private:
  std::shared_ptr<const OpenedRecording> opened_;
};

class Band {
public:
  Band(std::shared_ptr<const OpenedRecording> opened, int band)
      : opened_(std::move(opened)), band_(band) {}

  int number() const { return band_; }
  double rate() const { return kBandRates[band_ - 1]; }

  std::vector<std::string> Channels() const {
    std::vector<std::string> names;
    for (const k7::HeaderChannel& c : opened_->header.channels)
      names.push_back(c.Name());
    return names;
  }

  py::array Values() { return Read<float>(BandSamples::kValues); }
  py::array Counts() { return Read<std::int32_t>(BandSamples::kCounts); }

  // (start as numpy.datetime64[ns], first scan, scans, flag) per segment, from one read of the
  // band's marks, kept for the object's life.
  py::list Segments() {
    if (segments_.is_none()) segments_ = SegmentList(ReadNow(BandSamples::kNone));
    return segments_;
  }

  // The values, the time of each scan (int64 nanoseconds since 1970) and the segments, all from
  // one read: what a Dataset of the band is made of.
  py::tuple DatasetParts() {
    BandRead r = ReadNow(BandSamples::kValues);
    auto [time, segments] = TimesAndSegments(r);
    py::array values = SampleArray<float>(std::move(r.samples), r.scans, r.channels);
    return py::make_tuple(values, time, segments);
  }

  // The time of each scan and the segments, from one read of the band that keeps no sample: what
  // a lazy Dataset of the band is laid out by (k7.dask.open).
  py::tuple Layout() {
    const BandRead r = ReadNow(BandSamples::kNone);
    auto [time, segments] = TimesAndSegments(r);
    return py::make_tuple(time, segments);
  }

  // What the exports say of each channel: its unit as the host receives its values, azimuth
  // (degrees from north, 0 for a z sensor, as StationXML gives it), dipole length (m, electric)
  // or sensor serial number (magnetic), gain.
  py::list ChannelAttributes() const {
    py::list list;
    for (const k7::HeaderChannel& c : opened_->header.channels) {
      py::dict a;
      a["units"] = k7::kDigitiserMillivolts;
      a["azimuth"] = k7::NormalisedAzimuth(c);
      if (c.kind == 1) {
        a["dipole_length"] = static_cast<double>(c.length);
      } else {
        a["sensor_serial"] = NarrowText(c.sensorText);
      }
      a["gain"] = k7::ChannelGain(c);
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
    return a;
  }

private:
  BandRead ReadNow(BandSamples what) {
    const std::string& path = opened_->path;
    return Guarded(path, [&] {
      BandRead r = WithoutGil([&] { return ReadBand(path, band_, what, &opened_->reading); });
      const std::string fault = ReadFault(r.inspection);
      if (!fault.empty()) throw RecordingFault(fault);
      if (r.arrayBytesDenied != 0)
        throw ArrayOutOfMemory(band_, SamplesName(what), r.arrayBytesDenied);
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
  int band_;
  py::object segments_ = py::none();
};

} // namespace

void RegisterRecording(py::module_& m) {
  py::class_<Band>(m, "Band", "One band of a recording, numbered 1 to 5 as the host knows them")
      .def_property_readonly("number", &Band::number)
      .def_property_readonly("rate", &Band::rate, "samples per second")
      .def_property_readonly("channels", &Band::Channels, "channel names, Ex Ey Hx Hy Hz")
      .def("values", &Band::Values,
           "float32 scans x channels: exactly the values the host receives")
      .def("counts", &Band::Counts, "int32 scans x channels: the raw 24-bit counts, sign-extended")
      .def_property_readonly("segments", &Band::Segments,
                             "(start as numpy.datetime64[ns], first scan, scans, flag) per segment")
      .def("_dataset_parts", &Band::DatasetParts)
      .def("_layout", &Band::Layout)
      .def("_channel_attributes", &Band::ChannelAttributes)
      .def("_recording_attributes", &Band::RecordingAttributes);

  py::class_<Recording>(m, "Recording", "A recording (.mtb and its band files), read-only")
      .def_property_readonly("path", [](const Recording& r) { return NarrowText(r.path()); })
      .def_property_readonly("station", &Recording::Station,
                             "the stored stationInfo row: every column, None for NULL")
      .def("inspect", &Recording::Inspect, "the recording's object of k7 inspect --json")
      .def(
          "band",
          [](const Recording& r, const py::handle& number) {
            return Band(r.opened(), BandNumber(number));
          },
          py::arg("number"));

  m.def(
      "open_recording",
      // The path as a C++ value (bytes, os.fsencode's), so that no Python object is held while
      // the recording is read without the GIL.
      [](const std::string& narrow) {
        return Guarded(
            narrow, [&] { return Recording(WithoutGil([&] { return OpenRecording(narrow); })); });
      },
      py::arg("path"));
}

} // namespace pyx::python
