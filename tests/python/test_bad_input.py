"""Bad input at every entry point of the module: paths that are no recording, damaged databases and
band files, wrong band numbers, random damage. Each gives a Python exception with the one line k7
itself prints for it, or, for a damaged band, what the host was delivered; none ends the
interpreter."""
import errno
import os
import random
import shutil
import sqlite3
import subprocess

import numpy
import pytest

import k7
from conftest import band_file_words, host_values, program, sign_extended, synth


def k7_line(path):
    """The one line k7 inspect says of a path it cannot read, without its "k7: " (exit 2), or the
    title line of a skipped recording (exit 1)."""
    r = subprocess.run([program("k7"), "inspect", os.fsencode(path)], capture_output=True,
                       timeout=60)
    if r.returncode == 2:
        lines = r.stderr.split(b"\n")
        assert lines[0].startswith(b"k7: ")
        return os.fsdecode(lines[0][4:])
    assert r.returncode == 1, r
    return os.fsdecode(r.stdout.split(b"\n")[0])


def copy_demo(demo, folder, name="S01"):
    folder.mkdir(parents=True, exist_ok=True)
    for p in demo.parent.iterdir():
        shutil.copy(p, folder / (os.fsdecode(os.fsencode(name)) + p.suffix))
    return folder / (name + ".mtb")


def change_row(mtb, sql):
    with sqlite3.connect(mtb) as db:
        db.execute(sql)
    db.close()


# (name, how the path is made from a temporary folder and the demo recording, exception)
PATHS = [
    ("missing", lambda d, demo: d / "nothere.mtb", FileNotFoundError),
    ("missing folder", lambda d, demo: d / "no" / "such" / "S01.mtb", FileNotFoundError),
    ("below a file", lambda d, demo: demo.with_suffix(".RTS1") / "S01.mtb", k7.RecordingError),
    ("fifo", lambda d, demo: (os.mkfifo(d / "S01.mtb"), d / "S01.mtb")[1], k7.RecordingError),
    ("link to a fifo", lambda d, demo: (os.mkfifo(d / "f"), os.symlink(d / "f", d / "S01.mtb"),
                                        d / "S01.mtb")[2], k7.RecordingError),
    ("empty file", lambda d, demo: ((d / "S01.mtb").write_bytes(b""), d / "S01.mtb")[1],
     k7.RecordingError),
    ("not a database", lambda d, demo: ((d / "S01.mtb").write_bytes(b"K7\0" * 2000),
                                        d / "S01.mtb")[1], k7.RecordingError),
    ("band file for the mtb", lambda d, demo: copy_demo(demo, d).with_suffix(".RTS3"),
     k7.RecordingError),
    ("no row", lambda d, demo: (change_row(copy_demo(demo, d), "DELETE FROM stationInfo"),
                                d / "S01.mtb")[1], k7.RecordingError),
    ("no channel", lambda d, demo: (change_row(copy_demo(demo, d), "UPDATE stationInfo SET "
                                    "channel1Type=0, channel2Type=0, channel3Type=0, "
                                    "channel4Type=0"), d / "S01.mtb")[1], k7.RecordingError),
    ("name too long", lambda d, demo: d / ("x" * 300 + ".mtb"), k7.RecordingError),
    ("path too long", lambda d, demo: d / ("a/" * 2500 + "S01.mtb"), k7.RecordingError),
    ("non-UTF-8 missing", lambda d, demo: os.fsdecode(os.fsencode(str(d)) + b"/\xff\xfe.mtb"),
     FileNotFoundError),
]


@pytest.mark.parametrize("name,make,error", PATHS, ids=[p[0] for p in PATHS])
def test_a_path_that_is_no_recording(tmp_path, demo, name, make, error):
    path = make(tmp_path, demo)
    line = k7_line(path)
    with pytest.raises(error) as caught:
        k7.open(path)
    if error is FileNotFoundError:
        assert caught.value.errno == errno.ENOENT
        assert caught.value.strerror == line and line.endswith(": no such file or folder")
        assert caught.value.filename == os.fsdecode(os.fsencode(path))
    else:
        assert str(caught.value) == line


def test_a_folder(tmp_path, demo):
    with pytest.raises(k7.RecordingError, match="a folder; name one .mtb recording$"):
        k7.open(demo.parent)


@pytest.mark.parametrize("path", [b"S01\0.mtb", "S01\0.mtb"])
def test_a_path_with_a_null_byte(path):
    with pytest.raises(ValueError, match="null byte"):
        k7.open(path)


@pytest.mark.parametrize("path", [None, 3, 3.5, ["S01.mtb"]])
def test_a_path_that_is_no_path(path):
    with pytest.raises(TypeError):
        k7.open(path)


def test_a_non_utf8_name_opens(tmp_path, demo):
    name = os.fsdecode(b"S\xff\xfe")
    mtb = copy_demo(demo, tmp_path, name)
    for form in (mtb, str(mtb), os.fsencode(mtb)):
        rec = k7.open(form)
        assert rec.path == str(mtb)
        assert numpy.array_equal(rec.band(2).values(), k7.open(demo).band(2).values())
        assert rec.inspect()["path"] == os.fsencode(mtb).decode("utf-8", "replace")


def test_files_removed_after_open(tmp_path, demo):
    mtb = copy_demo(demo, tmp_path)
    rec = k7.open(mtb)
    band = rec.band(1)
    mtb.with_suffix(".RTS5").unlink()  # band 1's file
    assert band.values().shape == (0, 4) and band.segments == []
    assert rec.inspect()["bands"][0]["end"]["reason"] == "file_missing"
    # The station row is the one read at open, for every view of the recording: the band files are
    # read as they are now, under the row as it was.
    mtb.unlink()
    assert numpy.array_equal(rec.band(2).values(), k7.open(demo).band(2).values())
    assert rec.band(2).segments == k7.open(demo).band(2).segments
    assert rec.inspect()["skipped"] is None
    assert rec.inspect()["stationRow"] == k7.open(demo).inspect()["stationRow"]
    assert rec.station["station"] == 1203


# Another program holding the database's exclusive lock for `seconds` (None: until its standard
# input is closed), once it has said so. In a program of its own: within one process, SQLite's
# locks are gone with any descriptor of the file that the process closes.
LOCKER = """
import sqlite3, sys, time
con = sqlite3.connect(sys.argv[1], isolation_level=None)
con.execute("BEGIN EXCLUSIVE")
print("locked", flush=True)
time.sleep(float(sys.argv[2])) if sys.argv[2] != "None" else sys.stdin.read()
con.execute("COMMIT")
"""


def hold_lock(mtb, seconds):
    locker = subprocess.Popen(["/usr/bin/python3", "-c", LOCKER, str(mtb), str(seconds)],
                              stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    assert locker.stdout.readline() == "locked\n"
    return locker


def test_a_writers_lock_is_waited_out_or_its_reason_raised(tmp_path, demo):
    mtb = copy_demo(demo, tmp_path)
    want = k7.open(demo).station
    # Held for 40 ms just as the recording is opened: waited out, the row as stored.
    for _ in range(5):
        locker = hold_lock(mtb, 0.04)
        assert k7.open(mtb).station == want
        locker.communicate()
    # Held for as long as the read waits: the converter's reason, never a row of None.
    locker = hold_lock(mtb, None)
    try:
        with pytest.raises(k7.RecordingError,
                           match=r"S01\.mtb: skipped: database is locked by a program writing it"):
            k7.open(mtb)
    finally:
        locker.communicate()
    assert k7.open(mtb).station == want


# Band 3's file damaged by k7synth (4 records of 2400 scans): the reason inspect gives and the
# records delivered.
DAMAGE = [
    (["--truncate", "3:30"], "short_header", 0),
    (["--truncate", "3:5000"], "block_beyond_file", 0),
    (["--truncate", "3:0"], "end_of_file", 0),
    (["--cut", "3:1"], "block_beyond_file", 3),
    (["--patch", "3:1:channelCount=200"], "channel_mismatch", 1),
    (["--patch", "3:2:recordIndex=9"], "sequence_mismatch", 2),
    ([], "block_beyond_file", 1),  # record 2's scan counts made 2^31 - 1 (set below)
    (["--patch", "3:1:scanCount=-5"], "sequence_mismatch", 1),
    (["--patch", "3:1:nominalScanCount=7"], "sequence_mismatch", 1),
    (["--missing", "3"], "file_missing", 0),
]


@pytest.mark.parametrize("options,reason,records", DAMAGE,
                         ids=[" ".join(d[0]) or "scanCount=2147483647" for d in DAMAGE])
def test_a_damaged_band_file(tmp_path, options, reason, records):
    mtb = synth(tmp_path, "--records", "4", "--content", "random", *options)
    if not options:
        # Patched here, not by k7synth, which would write the 32 GiB block that scanCount says.
        with open(mtb.with_suffix(".RTS3"), "r+b") as f:
            for field in (20, 40):  # scanCount, nominalScanCount: a regular record
                f.seek(64 + 2400 * 4 * 4 + field)
                f.write((2 ** 31 - 1).to_bytes(4, "little"))
    rec = k7.open(mtb)
    band = rec.band(3)
    counts, values = band.counts(), band.values()
    inspected = rec.inspect()["bands"][2]
    assert inspected["end"]["reason"] == reason
    assert inspected["recordsDelivered"] == records
    assert counts.shape == values.shape == (records * 2400, 4)
    if records:
        words = band_file_words(mtb.with_suffix(".RTS3"), 4, records * 2400)
        numpy.testing.assert_array_equal(counts, sign_extended(words))
    assert numpy.array_equal(values.view(numpy.uint32), host_values(counts).view(numpy.uint32))
    assert sum(s[2] for s in band.segments) == records * 2400
    assert band.to_xarray().sizes["time"] == records * 2400


def test_random_damage(tmp_path):
    """Bytes of band files and of the database changed at random, files cut at random: every call
    gives a result or a k7.RecordingError, and a band gives exactly the records inspect says were
    delivered."""
    made = synth(tmp_path / "made", "--records", "5", "--scans", "7", "--channels", "3",
                 "--content", "random", "--boundary", "2:3:1")
    rng = random.Random(1557657000)
    for round_ in range(60):
        folder = tmp_path / f"r{round_}"
        shutil.copytree(made.parent, folder)
        mtb = folder / "S01.mtb"
        victims = sorted(folder.iterdir())
        for _ in range(rng.randint(1, 4)):
            victim = rng.choice(victims)
            data = bytearray(victim.read_bytes())
            if not data:
                continue
            if rng.random() < 0.3:
                del data[rng.randrange(len(data)):]
            else:
                for _ in range(rng.randint(1, 8)):
                    data[rng.randrange(len(data))] = rng.randrange(256)
            victim.write_bytes(bytes(data))
        try:
            rec = k7.open(mtb)
        except k7.RecordingError as e:
            assert str(e).startswith(str(mtb) + ": ")
            continue
        inspected = rec.inspect()
        for n in range(1, 6):
            band = rec.band(n)
            counts, values = band.counts(), band.values()
            assert counts.shape[0] == inspected["bands"][n - 1]["scans"]
            assert numpy.array_equal(values.view(numpy.uint32),
                                     host_values(counts).view(numpy.uint32))
            if counts.shape[0]:
                words = band_file_words(mtb.with_suffix(f".RTS{6 - n}"), counts.shape[1],
                                        counts.shape[0])
                numpy.testing.assert_array_equal(counts, sign_extended(words))
