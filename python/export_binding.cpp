// k7 export's run in pieces a cluster can schedule, each the same code k7 runs:
//   plan_export(paths, out, options)   the run's checks (tools/k7/export_plan.h) and its
//                                      recordings in groups that export apart
//                                      (tools/k7/output_groups.h)
//   export_group(recordings, out, options, owner, stations)
//                                      one task: whole groups' recordings exported in run
//                                      order, each RecordingExport's five bands and Finish,
//                                      with the task's claims and its ledger
//                                      (tools/k7/output_ledger.h)
//   write_network_stationxml(out, options, owner, parts)
//                                      the run's last step: the network's StationXML
//                                      (tools/k7/export/network_document.h) of the stations
//                                      the tasks described (each recording's `network` and
//                                      `network_replaced`, in run order), written by the
//                                      client once every task ended
//   remove_temporaries(out, options, stations, owner)
//                                      the run's temporary files and ledgers, gone
//                                      (int64 nanoseconds, as Band.to_xarray has them), from a
//                                      read of the band that keeps no sample
// `options` is a dict of k7 export's long options by their Python names (clock_offset for
// --clock-offset): the rows of tools/k7/export/export_option_table.h but --out and --jobs, their
// names in EXPORT_OPTIONS, each a text, a whole number or a truth value as k7.dask hands it over.
// Paths come in as the system's bytes (os.fsencode), and every text that may hold one goes back
// as bytes.
#include "python/export_binding.h"

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include "import/convert_file.h"
#include "python/band_read.h"
#include "python/opened_recording.h"
#include "python/without_gil.h"
#include "tools/k7/export/export_option_table.h"
#include "tools/k7/export/export_plan.h"
#include "tools/k7/export/formats/network_stationxml.h"
#include "tools/k7/export/network_document.h"
#include "tools/k7/export/output_groups.h"
#include "tools/k7/export/recording_export.h"
#include "tools/k7/output/output_claims.h"
#include "tools/k7/output/output_ledger.h"

namespace py = pybind11;
using pyx::python::WithoutGil;

namespace pyx::k7 {
namespace {

// An option k7 export refuses: the one line k7 prints (without "k7: ").
class Refusal : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// Texts that hold paths go to Python as the system's bytes (k7.dask decodes them as os.fsdecode
// does), so that a name that is no UTF-8 reads back as it was given.
py::list BytesList(const std::vector<std::string>& texts) {
  py::list list;
  for (const std::string& t : texts)
    list.append(py::bytes(t));
  return list;
}

// The keywords of a call, by the rows of export_option_table.h: a text or a choice as a str (or,
// for a path, the system's bytes), a whole number's text as str() gives it and, once that passed
// its check, the int itself, a flag as a truth value; None as not given.
class Keywords final : public ExportOptionSource {
public:
  explicit Keywords(const py::dict& options) : options_(options) {}
  bool Given(const ExportOptionRow& row) override {
    if (row.commandLineOnly) return false;
    const std::string key = row.PythonName();
    return options_.contains(key) && !options_[key.c_str()].is_none();
  }
  std::string Text(const ExportOptionRow& row) override {
    const py::object value = options_[row.PythonName().c_str()];
    if (row.type == ExportOptionType::kWholeNumber) return py::str(value);
    return py::cast<std::string>(value);
  }
  std::int64_t Number(const ExportOptionRow& row) override {
    return py::cast<std::int64_t>(options_[row.PythonName().c_str()]);
  }
  bool Flag(const ExportOptionRow& row) override {
    return py::cast<bool>(options_[row.PythonName().c_str()]);
  }

private:
  const py::dict& options_;
};

// The dict's options into k7 export's, checked as the command line checks them: a keyword that
// is no row's is refused first, then every row's value is read by its row.
ExportOptions ReadOptions(const py::dict& options, const std::string& out) {
  for (const auto& item : options) {
    const auto key = py::cast<std::string>(item.first);
    if (ExportOptionOfKeyword(key) == nullptr)
      throw py::type_error("k7 export has no option " + key);
  }
  ExportOptions o = DefaultExportOptions();
  o.out = out;
  Keywords keywords(options);
  const std::string wrong = ReadExportOptions(keywords, o);
  if (!wrong.empty()) throw Refusal(wrong);
  return o;
}

py::dict PlanExportRun(const std::vector<std::string>& paths, const std::string& out,
                       const py::dict& options) {
  std::vector<std::string> refused;
  ExportOptions o = DefaultExportOptions();
  try {
    o = ReadOptions(options, out);
  } catch (const Refusal& r) {
    refused = {r.what()};
  }
  o.paths = paths;
  auto plan = std::make_unique<ExportPlan>();
  std::vector<OutputGroup> groups;
  if (refused.empty()) {
    WithoutGil([&] {
      refused = PlanExport(o, *plan);
      if (refused.empty()) groups = OutputGroups(plan->paths.recordings, o.layout);
    });
  }
  py::dict answer; // made after the work without the GIL (python/without_gil.h)
  answer["refused"] = BytesList(refused);
  std::vector<std::string> recordings;
  if (refused.empty()) {
    for (const std::string& path : plan->paths.recordings)
      recordings.push_back(path);
  }
  answer["recordings"] = BytesList(recordings);
  py::list groupList;
  for (const OutputGroup& g : groups)
    groupList.append(py::make_tuple(g.recordings, g.station));
  answer["groups"] = groupList;
  answer["note"] = refused.empty() ? ExportNetworkNote(o) : "";
  return answer;
}

py::dict ResultDict(const ExportResult& r) {
  py::dict d;
  d["path"] = py::bytes(r.path);
  d["lines"] = BytesList(r.lines);
  d["notes"] = BytesList(r.notes);
  d["error"] = py::bytes(r.error);
  d["complete"] = r.complete && r.error.empty();
  d["outputs"] = BytesList(r.outputs.files);
  // The recording's station as the network's StationXML describes it: a small document of its
  // own, which the run's last step merges (empty: none).
  d["network"] = py::bytes(r.network.empty() ? std::string() : NetworkStationXml(r.network));
  // And what was said of its texts made valid (valid_text.h), which the document does not hold.
  std::vector<std::string> replaced;
  for (const auto& [code, station] : r.network.stations)
    replaced.insert(replaced.end(), station.headReplaced.begin(), station.headReplaced.end());
  d["network_replaced"] = BytesList(replaced);
  return d;
}

// Options a task or a sweep is given were checked by plan_export already; a refusal here is said
// as one.
ExportOptions CheckedOptions(const py::dict& options, const std::string& out) {
  try {
    return ReadOptions(options, out);
  } catch (const Refusal& r) {
    throw py::value_error(r.what());
  }
}

py::list ExportGroup(const std::vector<std::string>& recordings, const std::string& out,
                     const py::dict& options, const std::string& owner,
                     const std::vector<std::string>& stations) {
  ExportOptions o = CheckedOptions(options, out);
  std::vector<ExportResult> results;
  std::string refused;
  WithoutGil([&] {
    ExportSelection selection;
    ExportTables tables;
    refused = CheckExportOptions(o, selection);
    if (refused.empty()) refused = LoadExportTables(o, tables);
    if (refused.empty()) {
      ExportSettings settings = ExportSettingsOf(o, selection, tables);
      // An earlier attempt of this task, killed, left its ledger: its temporary files go first.
      TaskLedger ledger(o.out, owner);
      if (ledger.rerun()) {
        RemoveExportTemporaries(o.out, o.layout, o.network, stations, owner);
      }
      OutputClaims claims;
      std::atomic<bool> stop{false};
      settings.claims = &claims;
      settings.stop = &stop;
      settings.temporaryOwner = owner;
      settings.ledger = &ledger;
      settings.groupStations = &stations;
      ConverterState state;
      for (const std::string& path : recordings) {
        RecordingExport e(path, settings);
        for (int band = 1; band <= 5; ++band)
          e.RunBand(band, state, nullptr);
        results.push_back(e.Finish());
      }
    }
  });
  if (!refused.empty()) throw py::value_error(refused);
  py::list answer;
  for (const ExportResult& r : results)
    answer.append(ResultDict(r));
  return answer;
}

// A recording's description of its station for the network's StationXML, as export_group gives
// it: its document, and what was said of its texts made valid.
using NetworkPart = std::pair<std::string, std::vector<std::string>>;

py::dict WriteNetworkStationXmlOfRun(const std::string& out, const py::dict& options,
                                     const std::string& owner,
                                     const std::vector<NetworkPart>& parts) {
  const ExportOptions o = CheckedOptions(options, out);
  NetworkStationXmlResult written;
  WithoutGil([&] {
    if (!WritesNetworkStationXml(o)) return;
    const ExportTables tables;
    ExportSettings settings = ExportSettingsOf(o, ExportSelection{}, tables);
    settings.temporaryOwner = owner;
    NetworkStations run;
    run.network = o.network;
    for (const auto& [document, said] : parts) {
      NetworkStations stations;
      ReplacedTexts replaced;
      const std::string why = ReadNetworkStationXml(document, o.network, stations, replaced, "");
      if (!why.empty()) {
        written.error = "a task's description of its stations: " + why;
        return;
      }
      for (auto& [code, station] : stations.stations)
        station.headReplaced = said;
      run.Merge(stations);
    }
    written = CommitNetworkStationXml(settings, run);
  });
  py::dict answer;
  answer["lines"] = BytesList(written.lines);
  answer["notes"] = BytesList(written.notes);
  answer["error"] = py::bytes(written.error);
  return answer;
}

std::size_t RemoveRunTemporaries(const std::string& out, const py::dict& options,
                                 const std::vector<std::string>& stations,
                                 const std::string& owner) {
  const ExportOptions o = CheckedOptions(options, out);
  return WithoutGil(
      [&] { return RemoveExportTemporaries(o.out, o.layout, o.network, stations, owner); });
}

} // namespace
} // namespace pyx::k7

namespace pyx::python {
namespace {} // namespace
} // namespace pyx::python

namespace pyx::python {

void RegisterExport(py::module_& m) {
  using namespace pyx::k7;
  // k7 export's long options by their Python names, as `options` may hold them: the table's rows
  // but those of the command line alone (k7.dask's list).
  py::list names;
  for (const ExportOptionRow& row : ExportOptionTable()) {
    if (!row.commandLineOnly) names.append(py::str(row.PythonName()));
  }
  m.attr("EXPORT_OPTIONS") = py::tuple(names);
  // The process's first export may run on any worker thread: SQLite and libmseed are prepared
  // here, at import, once.
  PrepareExportProcess();
  m.def("plan_export", &PlanExportRun, py::arg("paths"), py::arg("out"), py::arg("options"),
        "k7 export's checks of a run: {'refused': lines, 'recordings': paths, 'groups': "
        "[(indices, station)], 'note': text}");
  m.def("export_group", &ExportGroup, py::arg("recordings"), py::arg("out"), py::arg("options"),
        py::arg("owner"), py::arg("stations"),
        "exports recordings in order (whole groups of plan_export, of the stations named) as the "
        "task tagged owner; a dict per recording (path, lines, notes, error, complete, outputs)");
  m.def("write_network_stationxml", &WriteNetworkStationXmlOfRun, py::arg("out"),
        py::arg("options"), py::arg("owner"), py::arg("parts"),
        "the run's last step: the network's StationXML of the stations parts describe (each "
        "recording's ('network', 'network_replaced') of export_group, in run order), written as "
        "owner; {'lines', 'notes', 'error'}");
  m.def("remove_temporaries", &RemoveRunTemporaries, py::arg("out"), py::arg("options"),
        py::arg("stations"), py::arg("owner"),
        "removes the temporary files and ledgers of owner's tasks; the number removed");
}

} // namespace pyx::python
