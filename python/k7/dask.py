"""A survey on a dask.distributed cluster: k7's export of many recordings as tasks, and lazily
loaded, dask-backed xarray Datasets of a band across many recordings.

    import k7.dask
    report = k7.dask.export(["survey/"], "archive/", to="mseed", layout="sds", network="K7",
                            stations="stations.csv")
    report.failed            # the recordings that failed, each with the line k7 prints
    datasets = k7.dask.open(["survey/A.mtb", "survey/B.mtb"], band=3)

export() writes exactly the bytes `k7 export` writes with the same options: every task runs
k7's own export of its recordings in the worker's process (k7._k7.export_group). Before any task
runs, the run is checked as `k7 export` checks it (the options, the recordings, the output folder,
existing outputs, names that meet in the output folder's file system, the station table and coil
calibrations): a refusal raises ExportRefused with the line k7 prints and nothing is written.

Tasks: one per recording, or, with layout="sds", one per station (the recordings of one station
may share a day file, merged into it in run order, as `k7 export` merges them).
A task whose worker dies is run again by distributed on another worker: the temporary files the
killed attempt left are removed, and what it committed is this run's own and replaced, a day file
it replaced by a merge merged again from the file as it was (its ledger,
tools/k7/output_ledger.h). When the run ends, every temporary file of its tasks is
removed, whatever happened to them: the run's temporary names carry a token of the run,
`.k7-TOKEN-TASK-PID-N.part`, and only those names are removed.

The network's StationXML (NET.xml; with layout="sds", or stationxml="network"): every task
returns its recordings' stations as small documents of their own, and once every task has ended
the client merges them in run order into the network's document and writes it
(k7._k7.write_network_stationxml, tools/k7/export/network_document.h), as `k7 export` does as its
last step: the same bytes.

The client and every worker must see the recordings, the tables and the output folder under the
same paths (a shared file system), and every worker must be able to `import k7`.
"""

import datetime
import os
import secrets
from dataclasses import dataclass, field

from . import _k7

__all__ = ["export", "open", "ExportRefused", "ExportReport", "RecordingResult"]

# The long options of `k7 export` by their Python names, as the binding reads them: the rows of
# its table (tools/k7/export/export_option_table.h) but --to, --out and --jobs, which are
# export()'s own arguments or the cluster's workers.
_OPTIONS = tuple(o for o in _k7.EXPORT_OPTIONS if o != "to")


class ExportRefused(ValueError):
    """k7 export refuses the run before anything is written; `lines` holds the lines k7 prints
    (without its "k7: "), str() the first."""

    def __init__(self, lines):
        super().__init__(lines[0])
        self.lines = list(lines)


@dataclass
class RecordingResult:
    """What the export of one recording did."""
    path: str                   # the recording, as k7 names it
    lines: list                 # what k7 prints for it on standard output
    notes: list                 # what k7 prints on standard error: what was left out and why
    error: str                  # the line k7 prints when a file could not be written, or the
                                # task's failure; empty when none
    complete: bool              # every byte of every selected band exported (k7's exit 0)
    outputs: list = field(default_factory=list)  # the names written, relative to the folder
    network: bytes = b""        # its station as the network's StationXML describes it, or empty
    network_replaced: list = field(default_factory=list)  # its texts made valid, as k7 says them

    @property
    def failed(self):
        return bool(self.error)


@dataclass
class ExportReport:
    """The whole run: one result per recording, in the order `k7 export` prints them."""
    results: list
    note: str = ""              # the note k7 prints once (network XX), or empty
    network_lines: list = field(default_factory=list)  # what writing NET.xml printed
    network_notes: list = field(default_factory=list)  # and said on standard error
    network_error: str = ""     # the line saying NET.xml could not be written, or empty

    @property
    def failed(self):
        """The recordings that failed (each one's `error` is the line k7 prints)."""
        return [r for r in self.results if r.failed]

    @property
    def complete(self):
        return all(r.complete for r in self.results) and not self.network_error

    @property
    def exit_status(self):
        """The exit status `k7 export` ends with after the same run: 0 complete, 1 not."""
        return 0 if self.complete else 1

    def stdout(self):
        """The lines k7 prints on standard output (a result's line may hold several)."""
        return [part for r in self.results for line in r.lines for part in line.split("\n")] + \
            list(self.network_lines)

    def stderr(self):
        """The lines k7 prints on standard error, each "k7: " first."""
        lines = ["k7: " + self.note] if self.note else []
        for r in self.results:
            lines += ["k7: " + n for n in r.notes]
            if r.error:
                lines.append("k7: " + r.error)
        lines += ["k7: " + n for n in self.network_notes]
        if self.network_error:
            lines.append("k7: " + self.network_error)
        return lines


def _time_text(value, option):
    if isinstance(value, str):
        return value
    if isinstance(value, datetime.datetime):
        if value.tzinfo is not None:
            value = value.astimezone(datetime.timezone.utc).replace(tzinfo=None)
        return value.isoformat()
    if isinstance(value, datetime.date):
        return value.isoformat()
    raise TypeError(f"{option}: an ISO 8601 text, a datetime or a date, not {value!r}")


def _bands_text(value):
    if isinstance(value, str):
        return value
    if isinstance(value, int):
        return str(value)
    return ",".join(str(b) for b in value)


def _export_options(to, options):
    """export()'s keyword options as k7 export's, each a text, a whole number or a truth value."""
    unknown = sorted(set(options) - set(_OPTIONS))
    if unknown:
        raise TypeError(f"k7.dask.export has no option {unknown[0]!r} (k7 export's long options: "
                        + ", ".join(_OPTIONS) + ")")
    out = {"to": to}
    for key, value in options.items():
        if value is None:
            continue
        if key in ("start", "end"):
            value = _time_text(value, "--" + key)
        elif key == "bands":
            value = _bands_text(value)
        elif key in ("stations", "coil_calibration"):
            value = os.fsencode(value)
        elif key in ("overwrite", "recursive"):
            value = bool(value)
        elif key == "clock_offset":
            if isinstance(value, bool) or not isinstance(value, int):
                raise TypeError(f"--clock-offset: a whole number of seconds, not {value!r}")
        out[key] = value
    return out


def _export_task(recordings, out, options, owner, stations):
    """One task: its recordings exported in this worker's process; a RecordingResult each."""
    results = []
    for a in _k7.export_group([os.fsencode(p) for p in recordings], os.fsencode(out), options,
                              owner, stations):
        results.append(RecordingResult(
            os.fsdecode(a["path"]), [os.fsdecode(t) for t in a["lines"]],
            [os.fsdecode(t) for t in a["notes"]], os.fsdecode(a["error"]), a["complete"],
            [os.fsdecode(t) for t in a["outputs"]], a["network"], list(a["network_replaced"])))
    return results


def _tasks(groups, per_task):
    """The plan's groups gathered into tasks of at least `per_task` recordings (a group is never
    split): (indices, stations) each."""
    tasks, indices, stations = [], [], []
    for group, station in groups:
        indices += group
        if station:
            stations.append(station)
        if len(indices) >= per_task:
            tasks.append((indices, stations))
            indices, stations = [], []
    if indices:
        tasks.append((indices, stations))
    return tasks


def _task_failed(recordings, exception):
    why = f"{type(exception).__name__}: {exception}" if str(exception) else type(exception).__name__
    return [RecordingResult(p, [], [], f"{p}: the export's task failed: {why}", False)
            for p in recordings]


class _Cluster:
    """The client to run on: the one given, the current default one, or a LocalCluster made for
    the call and closed after it."""

    def __init__(self, client):
        self.client, self._own = client, None
        if client is not None:
            return
        import distributed
        try:
            self.client = distributed.get_client()
        except ValueError:
            cluster = distributed.LocalCluster(processes=True, threads_per_worker=1)
            self._own = cluster
            self.client = distributed.Client(cluster)

    def close(self):
        if self._own is not None:
            self.client.close()
            self._own.close()


def export(paths, out, to="mseed", client=None, recordings_per_task=1, **options):
    """Exports the recordings at `paths` (a .mtb recording or a folder of them, or a list of
    those) into the folder `out`, as `k7 export PATHS --to TO --out OUT` with `options`, k7
    export's long options by their Python names: layout="sds", network="K7",
    stations="stations.csv", coil_calibration="coils/", units="physical", bands=[1, 3] (or
    "1,3-5"), start="2019-05-12T10:30" and end=... (or datetimes, taken as UTC),
    clock_offset=-18, overwrite=True, recursive=True, stationxml="network".

    Runs one task per recording (per station with layout="sds") on `client`, a
    dask.distributed Client; None: the current default client, or a LocalCluster made for the
    call and closed after it. `recordings_per_task` gathers that many recordings (whole stations
    with SDS) into one task: for a survey of many small recordings, where the cluster's cost of
    a task (a few milliseconds) outweighs the export's.

    Raises ExportRefused (a ValueError) with k7's line where k7 export refuses the run: nothing
    is written then. Otherwise returns an ExportReport: every recording's result in k7's order;
    a recording that fails is in `report.failed` with the line k7 prints (a task that failed as
    a whole, say on a worker that could not import k7, gives each of its recordings a line that
    says so), and the others are written.
    """
    if isinstance(paths, (str, bytes, os.PathLike)):
        paths = [paths]
    paths = [os.fsdecode(p) for p in paths]
    out = os.fsdecode(out)
    opts = _export_options(to, options)
    if isinstance(recordings_per_task, bool) or not isinstance(recordings_per_task, int) \
            or recordings_per_task < 1:
        raise ValueError(f"recordings_per_task: a whole number of 1 or more, not "
                         f"{recordings_per_task!r}")
    plan = _k7.plan_export([os.fsencode(p) for p in paths], os.fsencode(out), opts)
    if plan["refused"]:
        raise ExportRefused([os.fsdecode(line) for line in plan["refused"]])
    recordings = [os.fsdecode(p) for p in plan["recordings"]]
    groups = _tasks(plan["groups"], recordings_per_task)
    token = secrets.token_hex(8)
    stations = sorted({station for _, names in groups for station in names})
    cluster = _Cluster(client)
    results = [None] * len(recordings)
    futures = []
    network = ([], [], "")
    try:
        import distributed
        for g, (indices, names) in enumerate(groups):
            group = [recordings[i] for i in indices]
            futures.append(cluster.client.submit(
                _export_task, group, out, opts, f"{token}-{g}", names,
                key=f"k7-export-{token}-{g}", pure=False))
        distributed.wait(futures)
        for (indices, _), future in zip(groups, futures):
            group = [recordings[i] for i in indices]
            if future.status == "finished":
                answers = future.result()
            else:
                try:
                    why = future.exception()
                except Exception as e:  # a future cancelled, its client lost  # noqa: BLE001
                    why = e
                answers = _task_failed(group, why)
            for i, answer in zip(indices, answers):
                results[i] = answer
        # The run's last step, once every task has ended: the network's StationXML of the
        # stations the tasks described, merged in run order.
        parts = [(r.network, r.network_replaced) for r in results if r.network]
        if parts:
            written = _k7.write_network_stationxml(os.fsencode(out), opts, token, parts)
            network = ([os.fsdecode(t) for t in written["lines"]],
                       [os.fsdecode(t) for t in written["notes"]], os.fsdecode(written["error"]))
    except BaseException:
        # Interrupted (KeyboardInterrupt, a client lost): the tasks not yet begun are cancelled.
        # A task already running goes on in its worker: what it commits stays, and a temporary
        # file it makes after the sweep below is left (the README says so).
        try:
            cluster.client.cancel(futures)
        except Exception:  # noqa: BLE001 - the client itself may be what was lost
            pass
        raise
    finally:
        _k7.remove_temporaries(os.fsencode(out), opts, stations, token)
        cluster.close()
    return ExportReport(results, plan["note"], *network)


class _LazyBand:
    """A band as Band.to_xarray (k7/_dataset.py) takes it apart, its values a dask array: the
    Dataset is built by the module's own code, with the times the module's own read gives."""

    def __init__(self, layout, values):
        self.channels = layout["channels"]
        self._layout, self._values = layout, values

    def _dataset_parts(self, units="host"):
        return self._values, self._layout["times"], self._layout["segments"]

    def _channel_attributes(self, units="host"):
        return self._layout["channel_attributes"]

    def _recording_attributes(self):
        return dict(self._layout["recording_attributes"])


def _band_layout(path, band):
    """What a lazy Dataset of the band is built from, without its samples: one read of the band
    that keeps none (the marks and the report give the segments and every scan's time)."""
    from . import open as open_recording
    b = open_recording(path).band(band)
    times, segments = b._layout()
    return {"channels": list(b.channels), "segments": list(segments), "times": times,
            "channel_attributes": b._channel_attributes(),
            "recording_attributes": b._recording_attributes()}


def _band_values(path, band, scans, channels):
    """The band's values (float32, scans x channels), exactly as band.values() gives them."""
    from . import open as open_recording
    values = open_recording(path).band(band).values()
    if values.shape != (scans, channels):
        raise ValueError(f"{path}: band {band} holds {values.shape[0]} scans now, "
                         f"{scans} when it was opened: the recording changed")
    return values


def open(paths, band=3):  # noqa: A001 - k7.dask.open as k7.open
    """Lazily loaded, dask-backed xarray Datasets of band `band` (1 to 5) of the recordings at
    `paths` (a .mtb or a list of them): a list with one Dataset per recording, in the order
    given, each as `k7.open(path).band(band).to_xarray()` gives it (a variable per channel, the
    "time" coordinate, the same attributes), its variables dask arrays.

    How a chunk is read: the core reads a band file front to back, record by record, and so
    does every read of it here. A chunk is therefore the band's whole run of records, one chunk
    per recording and band, shared by its channel variables (computing any of them reads the
    band once, into one float32 array of scans x channels, as band.values() does). A chunk of
    some of the records would still cost the read of every record before it: n such chunks
    would read the file about n/2 times over.

    Opening reads each band once already: its segments and every scan's time (the "time"
    coordinate, which xarray keeps in memory) come from a read of the band that keeps no
    sample, 8 bytes of time per scan. These reads run as tasks on the current dask scheduler
    (a distributed Client where one is the default), the values' reads when they are computed.
    FileNotFoundError and k7.RecordingError as k7.open raises them.
    """
    import dask
    import dask.array

    from ._dataset import band_dataset

    if isinstance(paths, (str, bytes, os.PathLike)):
        paths = [paths]
    paths = [os.fsdecode(p) for p in paths]
    if isinstance(band, bool) or not isinstance(band, int) or not 1 <= band <= 5:
        raise ValueError(f"band {band!r}: a band number 1 to 5")
    layouts = dask.compute(*[dask.delayed(_band_layout, pure=True)(p, band) for p in paths])
    datasets = []
    for path, layout in zip(paths, layouts):
        shape = (len(layout["times"]), len(layout["channels"]))
        values = dask.array.from_delayed(
            dask.delayed(_band_values, pure=True)(path, band, *shape), shape=shape,
            dtype="float32", name=f"k7-band-{band}-" + dask.base.tokenize(path, band))
        datasets.append(band_dataset(_LazyBand(layout, values)))
    return datasets
