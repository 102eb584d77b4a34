"""k7.dask on a LocalCluster of 4 worker processes: the same bytes and lines as `k7 export`, a
worker killed in the middle of a run, recordings that fail, the refusals k7 makes before anything
is written, a task run again after its process died, and k7.dask.open's values against
band.values().

K7_BIN names the folder of k7 and k7synth (default: build/native/bin of this tree); PYTHONPATH
must reach the built module (build/native/python), for the workers too: CTest sets both."""
import os
import re
import shutil
import signal
import sqlite3
import subprocess
import threading
import time

import distributed
import numpy
import pytest

import k7
import k7.dask
from k7 import _k7

HERE = os.path.dirname(os.path.abspath(__file__))
BIN = os.environ.get("K7_BIN", os.path.join(HERE, "..", "..", "build", "native", "bin"))
K7 = os.path.join(BIN, "k7")
K7SYNTH = os.path.join(BIN, "k7synth")
TEMPORARY = re.compile(r"^\.k7-.*\.part$")


def synth(folder, name, *args):
    subprocess.run([K7SYNTH, "--out", folder, "--name", name, *args], check=True,
                   stdout=subprocess.DEVNULL)
    return os.path.join(folder, name + ".mtb")


def set_station(mtb, station):
    # The test's own copy of a recording: its row rewritten as a field database might hold it.
    with sqlite3.connect(mtb) as db:
        db.execute("UPDATE stationInfo SET station = ?", (station,))
    db.close()


def tree(root):
    """Every folder and file below `root` with its bytes."""
    found = {}
    for folder, dirs, files in os.walk(root):
        rel = os.path.relpath(folder, root)
        found[rel + "/"] = None
        for f in files:
            with open(os.path.join(folder, f), "rb") as data:
                found[os.path.join(rel, f)] = data.read()
    return found


def temporaries(root):
    return [os.path.join(d, f) for d, _, files in os.walk(root) for f in files
            if TEMPORARY.match(f)]


def k7_export(paths, out, args):
    r = subprocess.run([K7, "export", *paths, "--out", out, *args], capture_output=True,
                       encoding="utf-8", errors="surrogateescape")
    return r.returncode, r.stdout.splitlines(), r.stderr.splitlines()


def k7_args(to, options):
    """export()'s keyword options as k7's command line."""
    args = ["--to", to]
    for key, value in options.items():
        flag = "--" + key.replace("_", "-")
        if value is True:
            args.append(flag)
        elif isinstance(value, (list, tuple)):
            args += [flag, ",".join(map(str, value))]
        else:
            args += [flag, str(value)]
    return args


@pytest.fixture(scope="module")
def client():
    with distributed.LocalCluster(n_workers=4, threads_per_worker=1, processes=True,
                                  dashboard_address=":0") as cluster:
        with distributed.Client(cluster) as c:
            yield c


@pytest.fixture(scope="module")
def work(tmp_path_factory):
    return str(tmp_path_factory.mktemp("dask"))


@pytest.fixture(scope="module")
def survey(work):
    """Recordings of four stations: A1 and A2 of station 101 on one day (they share SDS day
    files, merged), B1 of 102 the next day, C1 of 103 across midnight, the demo (1203); station 104 (D1)
    has no row in the station table."""
    folder = os.path.join(work, "survey")
    os.makedirs(folder)
    synth(folder, "A1", "--records", "3", "--content", "random")
    set_station(synth(folder, "A2", "--records", "4", "--start", "2019-05-12 12:00:00"), 101)
    set_station(synth(folder, "B1", "--start", "2019-05-13 08:00:00"), 102)
    set_station(synth(folder, "C1", "--records", "20", "--start", "2019-05-12 23:59:55"), 103)
    set_station(synth(folder, "D1", "--records", "2"), 104)
    synth(folder, "S01", "--demo")
    stations = os.path.join(work, "stations.csv")
    with open(stations, "w") as f:
        f.write("station,latitude,longitude,elevation\n101,35.5,139.25,120\n"
                "102,35.6,139.3,80\n103,-33.5,151.25,10\n1203,-33.5,151.25,120.5\n")
    return folder, stations


def ledger_name(owner):
    return ".k7-" + owner + ".ledger.part"


def fresh(work, name):
    path = os.path.join(work, name)
    shutil.rmtree(path, ignore_errors=True)
    os.makedirs(path)
    return path


# The runs compared with k7's: the same tree, the same lines on standard output and on
# standard error, the same exit status. k7 runs with --jobs 1: two recordings on one SDS day file
# are merged in run order, as k7.dask's one task per station merges them.
# (name, to, options, recordings per task)
SAME_AS_K7 = [
    ("flat_mseed", "mseed", {"network": "K7", "stations": True}, 1),
    ("sds_mseed", "mseed", {"layout": "sds", "network": "K7", "stations": True}, 1),
    ("sds_three_per_task", "mseed", {"layout": "sds", "network": "K7", "stations": True}, 3),
    ("flat_network_stationxml", "mseed", {"network": "K7", "stations": True,
                                          "stationxml": "network"}, 2),
    ("flat_csv_physical", "csv", {"units": "physical", "bands": [1, 3], "clock_offset": -18}, 4),
    ("window_network_xx", "mseed", {"start": "2019-05-12T10:30:00.5", "end": "2019-05-13T08:00:01",
                                    "layout": "sds"}, 1),
]


@pytest.mark.parametrize("name,to,options,per_task", SAME_AS_K7, ids=[c[0] for c in SAME_AS_K7])
def test_same_bytes_and_lines_as_k7_export(client, work, survey, name, to, options, per_task,
                                           monkeypatch):
    folder, stations = survey
    options = {k: (stations if v is True and k == "stations" else v) for k, v in options.items()}
    out = fresh(work, name)
    status, stdout, stderr = k7_export([folder], out, k7_args(to, options) + ["--jobs", "1"])
    want = tree(out)
    shutil.rmtree(out)
    os.makedirs(out)
    # One run on the default client (the fixture's), as client=None finds it: no cluster of
    # its own.
    on = None if name == "flat_csv_physical" else client
    monkeypatch.setattr(distributed, "LocalCluster", None)
    report = k7.dask.export(folder, out, to=to, client=on, recordings_per_task=per_task,
                            **options)
    assert tree(out) == want
    assert len(want) > 8
    # The network's StationXML, written by the run's last step, with SDS or where asked for, of
    # the stations whose position the table gives.
    network_xml = os.path.join(".", options.get("network", "XX") + ".xml")
    assert (network_xml in want) == ("stations" in options and (
        options.get("layout") == "sds" or "stationxml" in options))
    assert report.stdout() == stdout
    assert report.stderr() == stderr
    assert report.exit_status == status
    assert [r.path for r in report.results] == sorted(
        os.path.join(folder, f) for f in os.listdir(folder) if f.endswith(".mtb"))


def test_an_sds_archive_grown_in_two_runs_as_k7_grows_it(client, work, survey):
    # The second run's A2 merges into the day files of A1 from the first, beside stations of
    # their own: the tree, lines and exit statuses of k7's two runs.
    folder, stations = survey
    options = {"layout": "sds", "network": "K7", "stations": stations}
    runs = [["A1", "C1"], ["A2", "B1", "S01"]]
    out = fresh(work, "grown-k7")
    said = []
    for names in runs:
        said.append(k7_export([os.path.join(folder, n + ".mtb") for n in names], out,
                              k7_args("mseed", options) + ["--jobs", "1"]))
    want = tree(out)
    out = fresh(work, "grown")
    for names, (status, stdout, stderr) in zip(runs, said):
        report = k7.dask.export([os.path.join(folder, n + ".mtb") for n in names], out,
                                to="mseed", client=client, **options)
        assert (report.stdout(), report.stderr(), report.exit_status) == (
            [line.replace("grown-k7", "grown") for line in stdout],
            [line.replace("grown-k7", "grown") for line in stderr], status)
    assert tree(out) == want
    assert any(k.endswith("K7.101.01.BQ1.D.2019.132") for k in want)


def test_the_network_stationxml_of_two_runs_into_one_archive_as_k7(client, work, survey):
    """Two runs into one SDS archive, the second adding stations: k7.dask's K7.xml, its stations
    merged into the archive's one, is k7's, byte for byte, and so is the whole archive."""
    folder, stations = survey
    runs = [["A1.mtb", "B1.mtb"], ["C1.mtb", "S01.mtb"]]
    options = {"layout": "sds", "network": "K7", "stations": stations}
    k7_out, dask_out = fresh(work, "two-runs-k7"), fresh(work, "two-runs-dask")
    for names in runs:
        paths = [os.path.join(folder, n) for n in names]
        status, _, stderr = k7_export(paths, k7_out, k7_args("mseed", options))
        assert (status, stderr) == (0, [])
        report = k7.dask.export(paths, dask_out, client=client, **options)
        assert report.exit_status == 0 and report.stderr() == []
        assert report.stdout()[-1].startswith("wrote " + os.path.join(dask_out, "K7.xml"))
    assert tree(dask_out) == tree(k7_out)
    with open(os.path.join(dask_out, "K7.xml"), encoding="utf-8") as f:
        document = f.read()
    assert [document.count(f'<Station code="{s}"') for s in ("101", "102", "103", "1203")] == \
        [1, 1, 1, 1]


def test_the_network_stationxml_says_what_it_made_valid_as_k7(client, work):
    """A line name that is not valid text: the network's document says so in a line of its own,
    as k7's does, from what the task says of the recording's texts."""
    folder = fresh(work, "texts")
    with sqlite3.connect(synth(folder, "T1", "--records", "2")) as db:
        db.execute("UPDATE stationInfo SET lineName = CAST(? AS TEXT)", (b"L\xed\xa0\x80.",))
    db.close()
    stations = os.path.join(work, "texts-stations.csv")
    with open(stations, "w") as f:
        f.write("station,latitude,longitude,elevation\n101,1,2,3\n")
    options = {"network": "K7", "stations": stations, "stationxml": "network"}
    out = fresh(work, "texts-out")
    status, stdout, stderr = k7_export([folder], out, k7_args("mseed", options))
    want = tree(out)
    assert [line.split(": U+FFFD")[0] for line in stderr] == [
        "k7: " + os.path.join(out, "T1.xml"), "k7: " + os.path.join(out, "K7.xml")]
    shutil.rmtree(out)
    os.makedirs(out)
    report = k7.dask.export(folder, out, client=client, **options)
    assert tree(out) == want
    assert (report.stdout(), report.stderr(), report.exit_status) == (stdout, stderr, status)


def test_a_name_that_is_no_utf8_reads_back_as_given(client, work):
    folder = fresh(work, "names")
    name = os.fsdecode(b"N\xff1")  # a byte that is no UTF-8 in a Linux file name
    synth(folder, name, "--records", "2")
    synth(folder, "N2", "--records", "2")
    out = fresh(work, "names-out")
    status, stdout, stderr = k7_export([folder], out, ["--to", "csv"])
    want = tree(out)
    assert os.fsdecode(b"N\xff1.15Hz.csv") in {os.path.basename(k) for k in want}
    shutil.rmtree(out)
    os.makedirs(out)
    report = k7.dask.export(folder, out, to="csv", client=client)
    assert tree(out) == want
    assert (report.stdout(), report.stderr(), report.exit_status) == (stdout, stderr, status)
    assert report.results[1].path == os.path.join(folder, name + ".mtb")  # after N2, by bytes


@pytest.mark.parametrize("layout", ["flat", "sds"])
def test_overwrite_replaces_a_set_as_k7_does(client, work, survey, layout):
    folder, stations = survey
    out = fresh(work, "overwrite-" + layout)
    # An earlier export of every band, then one of bands 1 and 2 over it: (flat) the rest is
    # removed; (sds) each recording's own records of its day files replaced, A1's and A2's of
    # their shared day files alike.
    k7.dask.export(folder, out, client=client, stations=stations, layout=layout)
    report = k7.dask.export(folder, out, client=client, stations=stations, bands="1-2",
                            overwrite=True, layout=layout)
    mine = tree(out)
    again = fresh(work, "overwrite-k7-" + layout)
    k7_export([folder], again, ["--to", "mseed", "--stations", stations, "--layout", layout])
    status, stdout, stderr = k7_export([folder], again, ["--to", "mseed", "--stations", stations,
                                                         "--bands", "1-2", "--overwrite",
                                                         "--layout", layout])
    assert mine == tree(again)
    assert report.stdout() == [line.replace(again, out) for line in stdout]
    assert report.stderr() == [line.replace(again, out) for line in stderr]
    assert report.exit_status == status
    if layout == "flat":
        assert any(line.startswith("  removed ") for line in stdout)
    else:
        assert os.path.join(folder, "A1.mtb") + ": exported whole" in stdout
        assert os.path.join(folder, "A2.mtb") + ": exported whole" in stdout


@pytest.fixture(scope="module")
def faulty(work):
    """G1 whole; F1 a station number that is no station code; F2 without its station row; F3
    (another station) with band 3 cut short."""
    folder = os.path.join(work, "faulty")
    os.makedirs(folder)
    synth(folder, "G1")
    set_station(synth(folder, "F1"), "north")
    with sqlite3.connect(synth(folder, "F2")) as db:
        db.execute("DELETE FROM stationInfo")
    db.close()
    set_station(synth(folder, "F3", "--truncate", "3:500"), 102)
    return folder


@pytest.mark.parametrize("layout", ["flat", "sds"])
def test_a_failed_recording_is_reported_and_the_others_written(client, work, faulty, layout):
    out = fresh(work, "faulty-" + layout)
    status, stdout, stderr = k7_export([faulty], out, ["--to", "mseed", "--layout", layout])
    want = tree(out)
    shutil.rmtree(out)
    os.makedirs(out)
    report = k7.dask.export(faulty, out, client=client, layout=layout)
    assert tree(out) == want
    assert report.stdout() == stdout and report.stderr() == stderr
    assert status == report.exit_status == 1
    failed = {os.path.basename(r.path): r.error for r in report.failed}
    assert list(failed) == ["F1.mtb"]
    assert failed["F1.mtb"] in [line[len("k7: "):] for line in stderr]
    by_name = {os.path.basename(r.path): r for r in report.results}
    # No station table: the miniSEED of the whole ones without their StationXML.
    assert by_name["G1.mtb"].lines[0] == by_name["G1.mtb"].path + (
        ': exported 5 bands; StationXML not written: it needs the position of station 101 on '
        'line "L12", given with --stations FILE.csv')
    assert len(by_name["G1.mtb"].outputs) == 5 + (layout == "sds") * 15
    assert by_name["F3.mtb"].lines[0].startswith(by_name["F3.mtb"].path + ": exported in part")
    assert by_name["F3.mtb"].outputs
    assert by_name["F2.mtb"].lines == [os.path.join(faulty, "F2.mtb") +
                                       ": skipped: stationInfo has no row, nothing written"]


def test_a_task_that_fails_as_a_whole_is_said_for_each_of_its_recordings(
        client, work, survey, monkeypatch):
    folder, stations = survey
    out = fresh(work, "task-fails")
    # The station table goes once the run is planned: every worker's task finds it missing.
    gone = os.path.join(work, "stations-gone.csv")
    shutil.copy(stations, gone)
    real = k7.dask._k7

    def plan_then_remove(*args):
        plan = real.plan_export(*args)
        os.remove(gone)
        return plan

    monkeypatch.setattr(k7.dask, "_k7", type("K7", (), {
        "plan_export": staticmethod(plan_then_remove),
        "remove_temporaries": staticmethod(real.remove_temporaries)}))
    report = k7.dask.export(folder, out, client=client, stations=gone)
    assert [r.path for r in report.failed] == [r.path for r in report.results]
    assert len(report.results) == 6
    for r in report.failed:
        assert r.error.startswith(r.path + ": the export's task failed: ValueError: ")
        assert r.error.endswith("stations-gone.csv: no such file, or not a regular file that can "
                                "be read")
    assert report.exit_status == 1
    assert os.listdir(out) == []


REFUSALS = [
    ("existing output", {}, "{out}/S01.15Hz.mseed: exists; --overwrite replaces it"),
    ("bands", {"bands": [7]}, "--bands 7: a list of band numbers 1 to 5 and ranges, such as 1,3-5"),
    ("to", {"to": "wav"}, "--to: wav not in {mseed,csv}"),
    ("clock offset", {"clock_offset": 10**10},
     "--clock-offset: a whole number of seconds of -1000000000 to 1000000000, not '10000000000'"),
    ("sds with csv", {"to": "csv", "layout": "sds"},
     "--layout sds: the SDS layout holds miniSEED; use it with --to mseed"),
    ("window", {"start": "2019-05-13", "end": "2019-05-12"},
     "--start 2019-05-13 --end 2019-05-12: the window's start must come before its end"),
    ("station table as an output", {"stations": "{out}/S01.xml", "overwrite": True},
     "{out}/S01.xml: is {out}/S01.xml, the station table that this run reads; choose another output"),
]


@pytest.mark.parametrize("name,options,line", REFUSALS, ids=[c[0] for c in REFUSALS])
def test_refusals_as_k7_before_any_task(client, work, survey, name, options, line, monkeypatch):
    folder, _ = survey
    out = fresh(work, "refused")
    with open(os.path.join(out, "S01.15Hz.mseed"), "wb") as f:
        f.write(b"an earlier export")
    options = {k: v.replace("{out}", out) if isinstance(v, str) else v for k, v in options.items()}
    if "stations" in options:  # a station table of its own, where the row puts it
        with open(options["stations"], "w") as f:
            f.write("station,latitude,longitude,elevation\n1203,-33.5,151.25,120.5\n")
    before = tree(out)
    to = options.pop("to", "mseed")
    line = line.replace("{out}", out)
    status, _, stderr = k7_export([folder], out, k7_args(to, options))
    assert (status, stderr) == (2, ["k7: " + line])
    submitted = []
    monkeypatch.setattr(client, "submit", lambda *a, **k: submitted.append(a))
    with pytest.raises(k7.dask.ExportRefused) as refused:
        k7.dask.export(folder, out, to=to, client=client, **options)
    assert str(refused.value) == line and refused.value.lines == [line]
    assert tree(out) == before
    assert submitted == []


def test_an_option_k7_has_not_is_a_type_error(client, work, survey):
    with pytest.raises(TypeError, match="jobs"):
        k7.dask.export(survey[0], fresh(work, "jobs"), client=client, jobs=4)


@pytest.fixture(scope="module")
def large(work):
    """Eight recordings of 12 MiB of random words, hard links of one (their names differ)."""
    template = os.path.join(work, "large-template")
    os.makedirs(template)
    synth(template, "R", "--size-mb", "12", "--content", "random")
    folder = os.path.join(work, "large")
    os.makedirs(folder)
    for i in range(8):
        for f in os.listdir(template):
            os.link(os.path.join(template, f), os.path.join(folder, f"R{i}" + f[1:]))
    return folder


@pytest.mark.parametrize("layout", ["flat", "sds"])
def test_a_worker_killed_in_the_middle(client, work, survey, large, layout):
    stations = survey[1]
    out = fresh(work, "killed-" + layout)
    status, stdout, stderr = k7_export([large], out, ["--to", "mseed", "--layout", layout,
                                                      "--stations", stations, "--jobs", "1"])
    want = tree(out)
    shutil.rmtree(out)
    os.makedirs(out)
    client.wait_for_workers(4)
    workers = client.run(os.getpid)
    pids = set(workers.values())
    answer = {}
    run = threading.Thread(target=lambda: answer.update(
        report=k7.dask.export(large, out, client=client, layout=layout, stations=stations)))
    run.start()
    # Once a recording's files are committed, a task still writing (its temporary file names its
    # writer's process) is killed: with SDS, the one task of the station, whose re-run must
    # replace what its first attempt committed.
    killed = None
    deadline = time.monotonic() + 60
    while killed is None and run.is_alive() and time.monotonic() < deadline:
        names = [f for _, _, files in os.walk(out) for f in files]
        if any(not TEMPORARY.match(f) for f in names):
            for name in names:
                m = re.match(r"^\.k7-[0-9a-f]+-\d+-(\d+)-\d+\.part$", name)
                if m and int(m.group(1)) in pids:
                    killed = int(m.group(1))
                    os.kill(killed, signal.SIGKILL)
                    break
        time.sleep(0.001)
    run.join(120)
    assert killed is not None, "no task was seen writing"
    report = answer["report"]
    # The eight recordings are of one station and day: with SDS they share its day files, each
    # merged in run order, and the overlaps are said, as k7 says them.
    assert (report.stdout(), report.stderr(), report.exit_status) == (stdout, stderr, status)
    assert report.failed == []
    assert tree(out) == want
    assert temporaries(out) == []
    assert killed not in set(client.run(os.getpid).values())


def test_a_task_run_again_replaces_only_its_own_outputs(work, survey):
    folder, stations = survey
    options = {"to": "mseed", "layout": "sds", "network": "K7", "stations": stations}
    out = fresh(work, "rerun")
    plan = _k7.plan_export([os.fsencode(folder)], os.fsencode(out), options)
    group, station = next((g, s) for g, s in plan["groups"] if s == "101")
    recordings = [os.fsdecode(plan["recordings"][i]) for i in group]
    assert [os.path.basename(r) for r in recordings] == ["A1.mtb", "A2.mtb"]
    first = k7.dask._export_task(recordings, out, options, "run-1", [station])
    assert first[0].complete and first[1].complete  # A2 merged into A1's day files
    written = tree(out)
    # What a killed attempt leaves besides: a temporary file of its own in a stream folder, and
    # one of another run and a file of the user's, which stay.
    stream = os.path.join(out, "2019", "K7", "101", "BQ1.D")
    own = os.path.join(stream, ".k7-run-1-999999-0.part")
    other = [os.path.join(stream, ".k7-run-12-999999-0.part"), os.path.join(out, "notes.txt")]
    for path in [own, *other]:
        with open(path, "wb") as f:
            f.write(b"left")
    again = k7.dask._export_task(recordings, out, options, "run-1", [station])
    assert again == first
    assert not os.path.exists(own) and all(os.path.exists(p) for p in other)
    for path in other:
        os.remove(path)
    assert tree(out) == written
    # Another task (another owner) finds the recordings in the archive, written by no attempt of
    # its own: it keeps what is there.
    third = k7.dask._export_task(recordings, out, options, "run-2", [station])
    assert third[0].error.startswith(recordings[0] + ": already in the archive: its day file " +
                                     os.path.join(stream, "K7.101.01.BQ1.D.2019.132") + " holds")
    assert tree(out) == dict(written, **{"./" + ledger_name("run-2"): b""})
    assert _k7.remove_temporaries(os.fsencode(out), options, ["101"], "run") == 2
    assert temporaries(out) == []


def test_a_task_run_again_merges_with_the_day_files_as_they_were(work, survey):
    # A1 in the archive before the run; the task of A2 merges into its day files, keeping each as
    # it was beside it; an attempt run again after a kill merges with those, not with what the
    # killed attempt made of them.
    folder, stations = survey
    options = {"to": "mseed", "layout": "sds", "network": "K7", "stations": stations}
    out = fresh(work, "rerun-merged")
    a1, a2 = os.path.join(folder, "A1.mtb"), os.path.join(folder, "A2.mtb")
    assert k7.dask._export_task([a1], out, options, "old-1", ["101"])[0].complete
    archive = tree(out)
    first = k7.dask._export_task([a2], out, options, "run-1", ["101"])
    assert first[0].complete
    merged = {k: v for k, v in tree(out).items() if not TEMPORARY.match(os.path.basename(k))}
    kept = [p for p in temporaries(out) if ".kept-" in p]
    assert len(kept) == len([k for k in archive if ".D.2019.132" in k])
    again = k7.dask._export_task([a2], out, options, "run-1", ["101"])
    assert again == first
    assert {k: v for k, v in tree(out).items() if not TEMPORARY.match(os.path.basename(k))} == merged
    # What the kept files hold is the archive before the task, and the sweep of the run's
    # temporaries takes them.
    for p in kept:
        with open(p, "rb") as f:
            assert f.read() in archive.values()
    _k7.remove_temporaries(os.fsencode(out), options, ["101"], "run")
    _k7.remove_temporaries(os.fsencode(out), options, ["101"], "old")
    assert temporaries(out) == []


@pytest.mark.parametrize("band", [1, 2, 3, 4, 5])
def test_open_gives_the_values_and_dataset_of_to_xarray(client, survey, faulty, band):
    folder, _ = survey
    paths = [os.path.join(folder, "S01.mtb"), os.path.join(folder, "C1.mtb"),
             os.path.join(faulty, "F3.mtb")]  # F3: band 3 cut short, nothing delivered
    datasets = k7.dask.open(paths, band=band)
    assert len(datasets) == len(paths)
    for path, lazy in zip(paths, datasets):
        b = k7.open(path).band(band)
        assert list(lazy.data_vars) == b.channels
        for name in b.channels:
            # Lazy, one chunk of the band's whole run of records.
            assert lazy[name].chunks is not None and len(lazy[name].chunks[0]) == 1
        values = b.values()
        loaded = lazy.compute()
        for column, name in enumerate(b.channels):
            got = loaded[name].values
            assert got.dtype == numpy.float32
            assert got.tobytes() == values[:, column].tobytes()
        assert loaded.identical(b.to_xarray())


def test_open_errors_as_k7_open(work):
    with pytest.raises(FileNotFoundError):
        k7.dask.open(os.path.join(work, "nothing.mtb"))
    with pytest.raises(ValueError, match="band 6"):
        k7.dask.open(os.path.join(work, "nothing.mtb"), band=6)
