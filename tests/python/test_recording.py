"""k7.open and what a recording gives: the stored row, inspect's object, each band's counts,
values, segments and Dataset, on recordings made by k7synth; every figure is checked against k7
itself (`k7 inspect --json`) or the band file's own words."""
import datetime
import hashlib
import os
import pathlib
import shutil
import sqlite3
import sys
import warnings

import numpy
import pytest
import xarray

import k7
from conftest import band_file_words, host_values, k7_inspect_json, sign_extended, synth

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "k7"))
from k7_test_lib import REPLACED, TEXT_CASES, band_records, quoted  # noqa: E402  (the k7 tests' helpers)

RATES = [15.0, 150.0, 2400.0, 24000.0, 192000.0]


def band_path(mtb, band):
    return mtb.with_suffix(f".RTS{6 - band}")


def utc_nanos(text):
    """An inspect UTC text ("2019-05-12T10:30:00.8Z") in nanoseconds since 1970."""
    whole, _, fraction = text.rstrip("Z").partition(".")
    t = datetime.datetime.fromisoformat(whole).replace(tzinfo=datetime.timezone.utc)
    return int(t.timestamp()) * 10 ** 9 + int((fraction + "000000000")[:9])


def test_the_example_on_the_demo_recording(demo):
    rec = k7.open(str(demo))
    assert rec.station["lineName"] == "L12-North" and rec.station["station"] == 1203
    band = rec.band(3)
    assert band.rate == 2400.0
    assert band.channels == ["Ex", "Ey", "Hx", "Hy"]
    counts, values = band.counts(), band.values()
    assert counts.dtype == numpy.int32 and values.dtype == numpy.float32
    assert counts.shape == values.shape == (46800, 4)
    assert values.flags.c_contiguous and values.flags.owndata is False  # owned by its capsule
    start = numpy.datetime64("2019-05-12T10:30:00", "ns")
    assert band.segments == [(start, 0, 24000, 0),
                             (start + numpy.timedelta64(10, "s"), 24000, 22800, 1)]
    assert isinstance(band.to_xarray(), xarray.Dataset)


@pytest.mark.parametrize("options", [["--demo"], ["--preset", "odd-records"],
                                     ["--records", "4", "--patch", "1:2:recordIndex=9",
                                      "--missing", "3", "--truncate", "4:700"]],
                         ids=["demo", "odd-records", "damaged"])
def test_inspect_is_k7_inspect_json(tmp_path, options):
    mtb = synth(tmp_path, *options)
    assert k7.open(mtb).inspect() == k7_inspect_json(mtb)


def test_station_is_the_stored_row_every_column(tmp_path):
    mtb = synth(tmp_path, "--demo")
    with sqlite3.connect(mtb) as db:
        db.execute("UPDATE stationInfo SET exAC = NULL, station = ?, hxSensorSN = 'SN-1', "
                   "hySensorSN = x'00ff', exAzimuth = 12.25, eyRes = CAST(? AS TEXT)",
                   (2 ** 40, b"\xffab"))
    db.close()
    rec = k7.open(mtb)
    row = k7_inspect_json(mtb)["stationRow"]
    assert list(rec.station) == list(row)  # the 21 columns, in the query's order
    assert len(rec.station) == 21
    expected = dict(row, hySensorSN=b"\x00\xff")  # a blob as bytes, where JSON has hex
    assert row["hySensorSN"] == {"blob": "00ff"}
    assert rec.station == expected
    assert rec.station["exAC"] is None
    assert rec.station["station"] == 2 ** 40 and rec.inspect()["header"]["station"] == 0
    assert rec.station["eyRes"] == "\ufffdab"  # not UTF-8: replaced, as k7 inspect --json has it


@pytest.mark.parametrize("data,text", [c[1:] for c in TEXT_CASES], ids=[c[0] for c in TEXT_CASES])
def test_texts_are_valid_text_as_k7_inspect_json_has_them(tmp_path, data, text):
    """A line name holding a row of k7's table of texts: inspect(), the stored row and the Dataset
    hold it as k7 inspect --json does, and a UnicodeWarning says so where a U+FFFD took the place
    of something."""
    mtb = synth(tmp_path, "--channels", "2", "--records", "1", "--scans", "3")
    line, written = b"L" + data + b".", "L" + text + "."
    with sqlite3.connect(mtb) as db:
        db.execute("UPDATE stationInfo SET lineName = CAST(? AS TEXT)", (line,))
    db.close()
    rec = k7.open(mtb)
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        inspection = rec.inspect()
    assert inspection["stationRow"]["lineName"] == inspection["header"]["line"] == written
    assert inspection == k7_inspect_json(mtb)
    said = [f'{mtb}: inspect(): {REPLACED}stationRow.lineName "{quoted(line)}" and header.line '
            f'"{quoted(line)}"'] if written.encode() != line else []
    assert [(w.category, str(w.message)) for w in caught] == [(UnicodeWarning, s) for s in said]
    assert rec.station["lineName"] == written
    assert rec.band(1).to_xarray().attrs["line"] == written


@pytest.mark.parametrize("options", [["--demo"], ["--preset", "odd-records"],
                                     ["--channels", "2", "--content", "random", "--records", "5"],
                                     ["--content", "const:0xFF800000", "--records", "3"]],
                         ids=["demo", "odd-records", "random", "most-negative"])
def test_counts_and_values_of_every_band(tmp_path, options):
    mtb = synth(tmp_path, *options)
    rec = k7.open(mtb)
    bands = rec.inspect()["bands"]
    for n in range(1, 6):
        band = rec.band(n)
        counts, values = band.counts(), band.values()
        channels = len(band.channels)
        assert counts.shape == values.shape == (bands[n - 1]["scans"], channels)
        words = band_file_words(band_path(mtb, n), channels, counts.shape[0])
        numpy.testing.assert_array_equal(counts, sign_extended(words))
        assert numpy.array_equal(values.view(numpy.uint32), host_values(counts).view(numpy.uint32))


def test_segments_follow_the_marks(odd, demo):
    for mtb in (odd, demo):
        rec = k7.open(mtb)
        inspection = rec.inspect()
        flags = {}
        for mark in inspection["host"]["marks"]:
            flags[(mark["band"], mark["record"])] = mark["flag"]
        for n in range(1, 6):
            band = rec.band(n)
            segments = band.segments
            expected, first = [], 0
            for s in inspection["bands"][n - 1]["segments"]:
                flag = flags.get((n, s["record"]), 0)
                expected.append((numpy.datetime64(utc_nanos(s["startUtc"]), "ns"), first,
                                 s["scans"], flag))
                first += s["scans"]
            assert segments == expected
            assert all(type(s[0]) is numpy.datetime64 and s[0].dtype == "datetime64[ns]"
                       for s in segments)
            assert sum(s[2] for s in segments) == band.values().shape[0]
    # the odd records: band 4's gap of 7.2 s, band 2's overlap of 30 s, as inspect has them
    assert [s[0] for s in k7.open(odd).band(4).segments][1] - \
        numpy.datetime64("2019-05-12T10:30:00", "ns") == numpy.timedelta64(8, "s")


@pytest.mark.parametrize("options", [
    ["--records", "4", "--scans", "5", "--boundary", "0:3:1"],
    ["--records", "4", "--scans", "5", "--boundary", "0:3:0", "--boundary", "2:3:1"],
    ["--records", "4", "--scans", "5", "--patch", "5:0:segmentFlag=1", "--patch",
     "3:0:segmentFlag=7", "--boundary", "2:3:1"],
    ["--demo"], ["--preset", "odd-records"]],
    ids=["first-boundary-flagged", "first-boundary-unflagged", "first-regular-flagged", "demo",
         "odd-records"])
def test_each_segment_has_the_flag_of_the_record_that_opens_it(tmp_path, options):
    # Read from the band file's record headers: the first segment opens at record 0, each later
    # one at a boundary record (recordIndex -1); its flag is that record's segmentFlag, 0 or 1.
    mtb = synth(tmp_path, *options)
    rec = k7.open(mtb)
    for n in range(1, 6):
        headers = [h for h, _ in band_records(band_path(mtb, n))]
        opening = [0] + [i for i, h in enumerate(headers) if i > 0 and h["index"] == -1]
        want = [int(headers[i]["flag"] != 0) for i in opening]
        assert [s[3] for s in rec.band(n).segments] == want, f"band {n}"


def test_to_xarray_views_times_and_attributes(odd):
    rec = k7.open(odd)
    for n in range(1, 6):
        band = rec.band(n)
        ds = band.to_xarray()
        values = band.values()
        assert list(ds.data_vars) == band.channels
        assert ds.attrs["rate"] == RATES[n - 1] and ds.attrs["band"] == n
        header = rec.inspect()["header"]
        assert ds.attrs["station"] == header["station"] and ds.attrs["line"] == header["line"]
        # every variable a column of one array: no copy of the samples
        bases = {id(ds[name].variable.data.base) for name in band.channels}
        assert len(bases) == 1
        base = ds[band.channels[0]].variable.data.base
        for c, name in enumerate(band.channels):
            data = ds[name].variable.data
            assert data.strides == (4 * len(band.channels),)
            assert numpy.shares_memory(data, base)
            assert numpy.array_equal(data.view(numpy.uint32), values[:, c].view(numpy.uint32))
        for c, channel in enumerate(header["channels"]):
            attrs = ds[channel["name"]].attrs
            assert (attrs["units"], attrs["csv_units"]) == ("mV", "mV at digitiser")
            assert attrs["long_name"] == channel["name"] + (
                ": electric dipole" if channel["sensorKind"] == 1 else ": magnetic sensor") + \
                " output at the digitiser's input"
            assert attrs["azimuth"] == pytest.approx(0.0 if channel["axis"] == 3
                                                     else channel["azimuth"] % 360)
            if channel["sensorKind"] == 1:
                assert attrs["dipole_length"] == channel["length"]
            else:
                assert attrs["sensor_serial"] == channel["sensor"]
        # sample i of a segment at its start + i / rate, to the nearest nanosecond (a half up)
        time = ds["time"].values
        assert time.dtype == numpy.dtype("datetime64[ns]") and time.shape == (values.shape[0],)
        rate = int(RATES[n - 1])
        expected = numpy.empty(values.shape[0], numpy.int64)
        for start, first, scans, _ in band.segments:
            i = numpy.arange(scans, dtype=numpy.int64)
            expected[first:first + scans] = (start.astype(numpy.int64) + i // rate * 10 ** 9
                                             + (2 * (i % rate) * 10 ** 9 + rate) // (2 * rate))
        numpy.testing.assert_array_equal(time.view(numpy.int64), expected)


def test_a_damaged_band_gives_what_was_delivered(tmp_path):
    mtb = synth(tmp_path, "--records", "6", "--patch", "1:2:recordIndex=9", "--truncate", "3:9000",
                "--missing", "4")
    rec = k7.open(mtb)
    bands = rec.inspect()["bands"]
    assert bands[4]["end"]["reason"] == "sequence_mismatch" and bands[4]["recordsDelivered"] == 2
    assert bands[2]["end"]["reason"] in ("short_block", "block_beyond_file", "short_header")
    assert bands[1]["end"]["reason"] == "file_missing"
    five = rec.band(5)
    assert five.values().shape == (2 * 4800, 4)
    missing = rec.band(2)
    assert missing.values().shape == (0, 4) and missing.counts().shape == (0, 4)
    assert missing.segments == []
    assert missing.to_xarray().sizes["time"] == 0


@pytest.mark.parametrize("number", [0, 6, -1, 2 ** 31])
def test_band_numbers_outside_1_to_5(demo, number):
    with pytest.raises(ValueError, match="bands are numbered 1 to 5"):
        k7.open(demo).band(number)


@pytest.mark.parametrize("number", ["3", 3.0, None, b"3", True])
def test_band_numbers_that_are_not_numbers(demo, number):
    with pytest.raises(TypeError):
        k7.open(demo).band(number)


def test_the_recording_is_left_as_it_was(tmp_path):
    shutil.copytree(synth(tmp_path / "made", "--demo").parent, tmp_path / "rec")
    folder = tmp_path / "rec"
    os.chmod(folder, 0o555)

    def listing():
        return {p.name: (p.stat().st_mode, p.stat().st_mtime_ns,
                         hashlib.sha256(p.read_bytes()).hexdigest()) for p in folder.iterdir()}

    before = listing()
    rec = k7.open(folder / "S01.mtb")
    rec.inspect()
    for n in range(1, 6):
        band = rec.band(n)
        band.values(), band.counts(), band.segments, band.to_xarray()
    assert listing() == before


def test_import_k7_imports_neither_dask_nor_xarray():
    import subprocess
    import sys
    r = subprocess.run([sys.executable, "-c", "import sys, k7; "
                        "print(sorted(m for m in ('dask', 'xarray') if m in sys.modules))"],
                       capture_output=True, text=True, check=True)
    assert r.stdout.strip() == "[]"


def test_other_threads_run_while_a_band_is_read(tmp_path):
    """While one thread reads a band (about 40 MB), this one keeps running Python: with the GIL
    held through the read it could not count past the few steps before the read began."""
    import threading
    mtb = synth(tmp_path, "--scans", "2400", "--size-mb", "200")
    band = k7.open(mtb).band(5)
    done = []
    reader = threading.Thread(target=lambda: done.append(band.values().shape))
    steps = 0
    reader.start()
    while reader.is_alive():
        steps += 1
    reader.join()
    assert done and done[0][0] > 0
    assert steps > 1000, steps


# Calls that read band files without the GIL, each as a daemon thread keeps making it: the call's
# text in the script below, with `p` the recording's path and `out` a folder of the thread's own.
READS_WITHOUT_THE_GIL = [
    ("values", "k7.open(p).band(5).values()"),
    ("to_xarray", "k7.open(p).band(5).to_xarray()"),
    ("inspect", "k7.open(p).inspect()"),
    ("open", "k7.open(p)"),
    ("layout", "k7.open(p).band(5)._layout()"),  # what k7.dask.open lays a band out by
    ("export_group", "_k7.export_group([os.fsencode(p)], os.fsencode(out), {'overwrite': True}, "
                     "'t', [])"),
]


@pytest.mark.parametrize("call", [c for _, c in READS_WITHOUT_THE_GIL],
                         ids=[name for name, _ in READS_WITHOUT_THE_GIL])
def test_exit_while_daemon_threads_read(tmp_path, demo, call):
    """The interpreter exits while 8 daemon threads are in the middle of reads: as it finalises,
    a thread that asks for the GIL back is ended by it, and that must end the thread, not the
    process (no "terminate called", no abort): exit status 0 and nothing on stderr, every time.
    The script imports no numpy of its own: the threads' first arrays meet numpy's first use.
    xarray it imports first where a call needs it: eight threads that import a package of many
    modules at once can meet in importlib's own deadlock check, which leaves one of them a module
    half made, a failure of the import's and not of the read."""
    first = "import xarray\n" if "to_xarray" in call else ""
    script = (
        "import os, sys, tempfile, threading, time\n"
        + first +
        "import k7\n"
        "from k7 import _k7\n"
        "p = sys.argv[1]\n"
        "def read():\n"
        "    out = tempfile.mkdtemp(dir=sys.argv[2])\n"
        "    while True:\n"
        f"        {call}\n"
        "for _ in range(8):\n"
        "    threading.Thread(target=read, daemon=True).start()\n"
        "time.sleep(0.3)\n"
        "sys.exit(0)\n")
    import subprocess
    import sys
    for run in range(5):
        r = subprocess.run([sys.executable, "-c", script, str(demo), str(tmp_path)],
                           capture_output=True, text=True, timeout=120)
        assert (r.returncode, r.stderr) == (0, ""), f"run {run}: {r.stderr}"
        assert "terminate called" not in r.stderr


def test_memory_error_names_the_bytes_a_band_needed(tmp_path):
    """Where a band's array cannot be allocated, the MemoryError says which array and how many
    bytes it needed. The address space is limited in a subprocess to what it has plus a margin
    (after the band and xarray were opened): 8 MiB holds neither the band file's bound (about
    40 MB) nor the 16 MiB an array starts with where the bound cannot be had; the bound and 8 MiB
    more hold the values but not their scan times (8 bytes a scan, about 20 MB)."""
    import subprocess
    import sys
    mtb = synth(tmp_path, "--bands", "1", "--scans", "2400", "--size-mb", "40")  # band 5 only
    bound = band_path(mtb, 5).stat().st_size // 4 * 4
    scans = k7.open(mtb).inspect()["bands"][4]["scans"]
    mib = 1 << 20
    # (call, margin, array, bytes it needs)
    cases = [
        ("band.values()", 8 * mib, "values", bound),
        ("band.counts()", 8 * mib, "counts", bound),
        ("band.to_xarray()", 8 * mib, "values", bound),
        ("band.to_xarray()", bound + 8 * mib, "scan times", 8 * scans),
        ("band._layout()", 8 * mib, "scan times", 8 * scans),
    ]
    script = (
        "import os, resource, sys\n"
        "import numpy, xarray, k7\n"
        "from k7 import _k7\n"
        "p, margin = sys.argv[1], int(sys.argv[2])\n"
        "band = k7.open(p).band(5)\n"
        "size = [int(line.split()[1]) * 1024 for line in open('/proc/self/status')\n"
        "        if line.startswith('VmSize:')][0]\n"
        "resource.setrlimit(resource.RLIMIT_AS, (size + margin, size + margin))\n"
        "try:\n"
        "    {}\n"
        "    print('no error')\n"
        "except MemoryError as e:\n"
        "    print('MemoryError:', e)\n")
    for call, margin, array, needed in cases:
        r = subprocess.run([sys.executable, "-c", script.format(call), str(mtb), str(margin)],
                           capture_output=True, text=True, timeout=120)
        assert r.returncode == 0, r.stderr
        assert r.stdout == (f"MemoryError: {mtb}: band 5 needs {needed:,} bytes for its {array}: "
                            "out of memory\n"), (call, margin)
