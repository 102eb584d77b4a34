#!/usr/bin/python3
"""k7 export's miniSEED read back by libmseed's own programs: record start times, the SDS layout,
the selection of bands and times.

Usage: mseed_test.py --k7 "CMD" --k7synth PATH --msview PATH --work DIR

- Record times: for the 24 kHz and 192 kHz bands of long recordings of random content (records
  of varying sample counts), with a segment mark in each, every record's start as msview reads it
  is the segment's start + n / rate rounded to the nearest microsecond (n: the samples of the
  segment before the record), exactly.
- The SDS layout across midnight (and a year's end, and a leap day): exactly the day files of
  YEAR/NET/STA/CHAN.D/NET.STA.LOC.CHAN.D.YEAR.DAY and the StationXML at the top; in each first
  day's file no record reaches midnight, each second day's file starts exactly at midnight, and
  the samples of the two day files, read through mseed2sac, are the band file's, none lost or
  doubled. A failed export leaves none of the folders it made. Two recordings of one station on
  one day share its day file, in time order, with the same bytes whatever the number of workers
  (the first in run order finishes last). A day file there already keeps every record and takes
  another recording's after them; the same recording exported again is refused without
  --overwrite and with it replaces its own records only, also in a run with another recording of
  the day; a file of the user's under a day file's name stays as it was.
- A selection: --bands writes those bands' files only and judges the exit status on them alone;
  --start/--end keep exactly the samples whose times lie in [start, end), each at its time (read
  back through mseed2sac, and in the CSV); a selection that leaves nothing says so in one line and
  writes nothing; wrong values are one line, exit 2, nothing written.
"""
import argparse
import datetime
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from k7_test_lib import Failures, Work, band_records, count  # noqa: E402
from export_test import BAND_CODE, NAMES, RATES, T0, expected_traces, predicted, read_sac  # noqa: E402

EPOCH = datetime.datetime(1970, 1, 1, tzinfo=datetime.timezone.utc)


def micros_at(seconds_us, n, rate):
    """A segment's sample n: the start in microseconds + n / rate, rounded half up to the µs."""
    return seconds_us + (2 * n * 1_000_000 + rate) // (2 * rate)


def records(msview, path):
    """Every record of a miniSEED file as msview reads it: [(stream, start µs, samples)]."""
    text = subprocess.run([msview, "-p", path], capture_output=True, text=True, check=True).stdout
    found = re.findall(r"^(\S+), \d{6}, D\n\s+start time: (\d+),(\d+),(\d+):(\d+):(\d+)\.(\d{6})\n"
                       r"\s+number of samples: (\d+)", text, re.M)
    out = []
    for stream, year, doy, hh, mm, ss, us, n in found:
        day = datetime.datetime(int(year), 1, 1, tzinfo=datetime.timezone.utc) + datetime.timedelta(
            days=int(doy) - 1, hours=int(hh), minutes=int(mm), seconds=int(ss))
        start = int((day - EPOCH).total_seconds()) * 1_000_000 + int(us)
        out.append((stream, start, int(n)))
    return out


def segments(calls):
    """A band's segments from the predicted host calls: [(start seconds, scans)]."""
    out = []
    for kind, value in calls:
        if kind == "mark":
            if out and out[-1][1] == 0:
                out.pop()
            out.append([value, 0])
        else:
            out[-1][1] += value
    return [tuple(s) for s in out if s[1]]


def off_records(recs, segs, rate):
    """How many records of one stream start elsewhere than their segment's start + n / rate, and
    whether the records hold exactly the segments' samples."""
    off = 0
    i, n = 0, 0
    for _, start, count in recs:
        if i >= len(segs):
            return off, False
        off += start != micros_at(segs[i][0] * 1_000_000, n, rate)
        n += count
        if n > segs[i][1]:
            return off, False  # a record straddles a segment mark
        if n == segs[i][1]:
            i, n = i + 1, 0
    return off, i == len(segs)


def check_record_times(t, w):
    """Every record's start of the 24 kHz and 192 kHz bands, exactly."""
    d = w.folder("times")
    # Random content: records of 300 to 1,000 samples, so their starts fall on every fraction of
    # the microsecond; a mark after a gap of 7,000 scans starts a second segment in each band.
    w.sh(d, "$K7SYNTH --out . --name T01 --channels 3 --bands 21 --records 80 --scans 24000 "
            "--content random:11 --boundary 40:17011:1:7000 --expect expect.txt >/dev/null && mkdir out")
    status, out, err = w.run(d, ["export", "T01.mtb", "--to", "mseed", "--out", "out"])
    t.equal(status, 1, f"record times: exit 1 (bands 1 to 3 missing): {err!r}")
    calls = predicted(os.path.join(d, "expect.txt"))
    checked = 0
    for band in (4, 5):
        rate = RATES[band]
        segs = segments(calls[band])
        t.equal(len(segs), 2, f"record times, band {band}: two segments predicted")
        recs = records(w.msview, os.path.join(d, "out", f"T01.{NAMES[band]}.mseed"))
        streams = sorted({r[0] for r in recs})
        t.equal(len(streams), 3, f"record times, band {band}: three streams")
        for s in streams:
            mine = [r for r in recs if r[0] == s]
            off, whole = off_records(mine, segs, rate)
            checked += len(mine)
            t.check(whole, f"record times, {s}: the records hold the segments' samples")
            t.equal(off, 0, f"record times, {s}: records off segment start + n / rate "
                            f"(of {len(mine)})")
    t.check(checked > 10000, f"record times: {checked} records checked")
    print(f"record times: {checked} records checked")


def sac_traces(w, files):
    """The traces of miniSEED files through mseed2sac, in time order: [(start µs, counts)]."""
    sac = os.path.join(w.root, "sac")
    subprocess.run(["rm", "-rf", sac])
    os.makedirs(sac)
    subprocess.run(["mseed2sac", "-f", "3"] + [os.path.abspath(f) for f in files], cwd=sac,
                   capture_output=True, check=True)
    traces = [read_sac(os.path.join(sac, p)) for p in os.listdir(sac) if p.endswith(".SAC")]
    return sorted((s["start_us"], s["data"]) for s in traces)


def listing(top):
    """Every file and folder under `top`, relative, with "/" after a folder."""
    out = set()
    for root, dirs, files in os.walk(top):
        rel = os.path.relpath(root, top)
        for d in dirs:
            out.add(os.path.normpath(os.path.join(rel, d)) + "/")
        for f in files:
            out.add(os.path.normpath(os.path.join(rel, f)))
    return out


# name, start, further k7synth options, channels, exit status, the bands across midnight, those
# that end before it, the first day (year, day of the year), the second.
SDS_CASES = [
    ("year's end", "2019-12-31 23:59:50", "--channels 2 --records 40 --content random:4", 2, 0,
     (1, 2, 3), (4, 5), ("2019", "365"), ("2020", "001")),
    ("leap day", "2020-02-29 23:59:59", "--channels 1 --bands 21 --scans 24000 --records 12 "
     "--content random:5", 1, 1, (4, 5), (), ("2020", "060"), ("2020", "061")),
]


def check_sds(t, w):
    """Day files across midnight, read back by libmseed's programs."""
    for name, start, options, channels, exit, bands, before, day1, day2 in SDS_CASES:
        d = w.folder("sds-" + name.replace(" ", "-").replace("'", ""))
        w.sh(d, f"$K7SYNTH --out . --name D01 --start '{start}' {options} >/dev/null && mkdir out")
        status, out, err = w.run(d, ["export", "D01.mtb", "--to", "mseed", "--layout", "sds",
                                     "--out", "out", "--network", "K7"])
        t.equal(status, exit, f"sds {name}: exit status ({err!r})")
        midnight = int(datetime.datetime(int(day2[0]), 1, 1, tzinfo=datetime.timezone.utc)
                       .timestamp() + (int(day2[1]) - 1) * 86400) * 1_000_000
        start_us = int(datetime.datetime.strptime(start, "%Y-%m-%d %H:%M:%S").replace(
            tzinfo=datetime.timezone.utc).timestamp()) * 1_000_000
        codes = ["Q1", "Q2"][:channels]
        want = {"D01.xml", "K7.xml"}  # the recording's StationXML and the network's, at the top
        for band in bands + before:
            for c in codes:
                chan = BAND_CODE[band] + c
                for year, doy in (day1, day2) if band in bands else (day1,):
                    folder = f"{year}/K7/101/{chan}.D"
                    want |= {f"{year}/", f"{year}/K7/", f"{year}/K7/101/", folder + "/",
                             f"{folder}/K7.101.0{band}.{chan}.D.{year}.{doy}"}
        t.equal(listing(os.path.join(d, "out")), want, f"sds {name}: the day files, no other")
        for band in bands:
            rate = RATES[band]
            words = [wd for _, ws in band_records(os.path.join(d, f"D01.RTS{6 - band}")) for wd in ws]
            for i, c in enumerate(codes):
                chan = BAND_CODE[band] + c
                label = f"sds {name}, K7.101.0{band}.{chan}"
                files = [os.path.join(d, "out", f"{y}/K7/101/{chan}.D/K7.101.0{band}.{chan}.D.{y}.{doy}")
                         for y, doy in (day1, day2)]
                if not all(os.path.exists(f) for f in files):
                    t.check(False, f"{label}: day files missing")
                    continue
                first, second = (records(w.msview, f) for f in files)
                last_end = max(s + (n - 1) * 1_000_000 / rate for _, s, n in first)
                t.check(last_end < midnight, f"{label}: the first day's records end before midnight")
                t.equal(second[0][1], midnight, f"{label}: the second day starts at midnight")
                t.check(all(s >= midnight for _, s, _ in second), f"{label}: the second day's records")
                t.equal(sum(n for _, _, n in first), (midnight - start_us) * rate // 1_000_000,
                        f"{label}: the first day's samples")
                # The two days read as one trace: neither gap nor overlap at midnight.
                traces = sac_traces(w, files)
                t.equal([s for s, _ in traces], [start_us], f"{label}: one trace across midnight")
                got = [v for _, data in traces for v in data]
                t.check(got == [count(x) for x in words[i::channels]],
                        f"{label}: the two days' samples are the band file's, none lost or doubled")

    # A failed export keeps none of the folders it made, and what was there stays: the second
    # day's year is a file.
    f = w.folder("sds-failed")
    w.sh(f, f"$K7SYNTH --out . --name F01 --channels 1 --records 20 --start '{SDS_CASES[0][1]}' "
            ">/dev/null && mkdir -p out/2019/XX/old && touch out/2020")
    status, out, err = w.run(f, ["export", "F01.mtb", "--to", "mseed", "--layout", "sds",
                                 "--out", "out"])
    t.equal(status, 1, f"sds, a folder that cannot be made: exit 1 ({err!r})")
    t.check(err.startswith("k7: ") and err.count("\n") == 1 and "2020" in err,
            f"sds, a folder that cannot be made: one line: {err!r}")
    t.equal(listing(os.path.join(f, "out")), {"2019/", "2019/XX/", "2019/XX/old/", "2020"},
            "sds, failed: the folders it made are gone, what was there stays")


def check_sds_shared_day(t, w):
    """Two recordings of one station: on one day they share its day file, in time order, on two
    days they do not."""
    d = w.folder("sds-shared")
    w.sh(d, "$K7SYNTH --out . --name A01 --channels 1 --records 3 >/dev/null && "
            "$K7SYNTH --out . --name B01 --channels 1 --records 3 --start '2019-05-12 12:00:00' >/dev/null && "
            "$K7SYNTH --out . --name C01 --channels 1 --records 3 --start '2019-05-13 12:00:00' >/dev/null && "
            "mkdir out")
    status, out, err = w.run(d, ["export", "B01.mtb", "A01.mtb", "C01.mtb", "--to", "mseed",
                                 "--layout", "sds", "--out", "out", "--jobs", "1"])
    t.equal((status, err), (0, ""), "sds, one station's day in two recordings: exit 0, no note")
    first = os.path.join("out", "2019", "XX", "101", "BQ1.D", "XX.101.01.BQ1.D.2019.132")
    files = {f for f in listing(os.path.join(d, "out")) if not f.endswith("/")}
    t.check({"A01.xml", "B01.xml", "C01.xml"} <= files,
            f"sds, one station's day in two recordings: every recording written ({sorted(files)})")
    t.equal([r[1] for r in records(w.msview, os.path.join(d, first))],
            [1557657000 * 1_000_000, 1557662400 * 1_000_000],
            "sds, one station's day in two recordings: both in its day file, in time order "
            "(B01 first in run order)")
    t.check("2019/XX/101/BQ1.D/XX.101.01.BQ1.D.2019.133" in files,
            "sds, the same station on another day: its own day file")

    # Two recordings that start at the same time (the same samples' times, other samples): in
    # each day file their records that start together come in run order, both kept, said once
    # per stream.
    w.sh(d, "$K7SYNTH --out . --name T01 --channels 1 --records 3 --content random:3 >/dev/null && "
            "mkdir alone-A01 alone-T01")
    alone = {}
    for name in ("A01", "T01"):
        w.run(d, ["export", f"{name}.mtb", "--to", "mseed", "--layout", "sds", "--out", f"alone-{name}"])
        with open(os.path.join(d, f"alone-{name}", first[len("out/"):]), "rb") as f:
            alone[name] = f.read()
    for order in (["A01", "T01"], ["T01", "A01"]):
        out_dir = "tie-" + "-".join(order)
        os.mkdir(os.path.join(d, out_dir))
        status, out, err = w.run(d, ["export"] + [f"{n}.mtb" for n in order] + [
            "--to", "mseed", "--layout", "sds", "--out", out_dir, "--jobs", "4"])
        with open(os.path.join(d, out_dir, first[len("out/"):]), "rb") as f:
            got = f.read()
        t.equal(got, alone[order[0]] + alone[order[1]],
                f"sds, two recordings starting together ({' then '.join(order)}): in run order")
        t.equal(err.count(f"k7: {order[1]}.mtb: overlaps {order[0]}.mtb in XX.101.01.BQ1 from "
                          "2019-05-12 10:30:00 UTC to 2019-05-12 10:30:02.933333 UTC; both kept"), 1,
                f"sds, two recordings starting together ({' then '.join(order)}): the overlap said")

    # With several workers the day file holds the bytes of the serial run, although the first in
    # run order finishes last: it is the larger, and the second is done long before it.
    d = w.folder("sds-shared-jobs")
    w.sh(d, "$K7SYNTH --out . --name A01 --channels 1 --size-mb 16 >/dev/null && "
            "$K7SYNTH --out . --name B01 --channels 1 --records 3 --start '2019-05-12 12:00:00' >/dev/null")
    runs = {}
    for jobs in ("1", "4", "4", "4"):
        out_dir = f"out-{jobs}-{len(runs)}"
        os.mkdir(os.path.join(d, out_dir))
        status, out, err = w.run(d, ["export", "A01.mtb", "B01.mtb", "--to", "mseed", "--layout",
                                     "sds", "--out", out_dir, "--jobs", jobs])
        tree = {}
        for f in sorted(listing(os.path.join(d, out_dir))):
            if not f.endswith("/"):
                with open(os.path.join(d, out_dir, f), "rb") as fh:
                    tree[f] = fh.read()
        runs[out_dir] = (status, out.replace(out_dir, "OUT"), err.replace(out_dir, "OUT"), tree)
    serial = runs["out-1-0"]
    t.check(serial[0] == 0 and "B01.mtb: exported whole" in serial[1],
            f"sds, a shared day with --jobs 1: both written ({serial[2]!r})")
    for name, run in runs.items():
        t.check(run == serial, f"sds, a shared day with --jobs 4 ({name}): the serial run's exit, "
                               f"lines and files ({run[2]!r} against {serial[2]!r})")


def check_sds_overwrite(t, w):
    """An SDS day file that is there already: another recording of the day is merged into it,
    every record there kept byte for byte; with --overwrite the recording's own records there are
    replaced, and nothing else; a file that is not miniSEED under a day file's name stays."""
    d = w.folder("sds-overwrite")
    w.sh(d, "$K7SYNTH --out . --name A01 --channels 1 --records 3 --content random:7 >/dev/null && "
            "$K7SYNTH --out . --name B01 --channels 1 --records 3 --start '2019-05-12 14:00:00' "
            ">/dev/null && mkdir out fresh fresh-b user")
    sds = ["--to", "mseed", "--layout", "sds", "--network", "K7"]

    def tree(folder):  # the day files and the recordings' StationXML (the network's changes
        found = {}       # with every export into the archive: k7.network_stationxml)
        for f in sorted(listing(os.path.join(d, folder))):
            if not f.endswith("/") and f != "K7.xml":
                with open(os.path.join(d, folder, f), "rb") as fh:
                    found[f] = fh.read()
        return found

    def shown(path):  # with the system's separators
        return path.replace("/", "\\") if w.wine else path

    day = "2019/K7/101/BQ1.D/K7.101.01.BQ1.D.2019.132"  # band 1's day file, the first B01 writes
    w.run(d, ["export", "A01.mtb", "--out", "fresh"] + sds)
    w.run(d, ["export", "B01.mtb", "--out", "fresh-b"] + sds)
    a_whole, b_alone = tree("fresh"), tree("fresh-b")
    # The first second of A01 only, so that its whole export later replaces what is there.
    status, _, err = w.run(d, ["export", "A01.mtb", "--out", "out", "--end", "2019-05-12T10:30:01"] + sds)
    t.equal(status, 0, f"sds: A01's first second exported ({err!r})")
    first = tree("out")
    status, out, err = w.run(d, ["export", "B01.mtb", "--out", "out"] + sds)
    t.equal((status, err), (0, ""), "sds, another recording of the day: merged, exit 0")
    merged = tree("out")
    t.check(all(merged[f] == first[f] + b_alone[f] for f in b_alone if f != "B01.xml"),
            "sds, another recording of the day: every record there kept byte for byte, then "
            "the recording's, as it writes them alone")
    t.equal(merged["B01.xml"], b_alone["B01.xml"], "sds, another recording: its StationXML")
    t.check(not [p for p in listing(os.path.join(d, "out")) if ".part" in p],
            "sds, merged: no temporary file left")
    # The same recording again, whole: without --overwrite refused, with it its own records
    # replaced, B01's kept.
    status, out, err = w.run(d, ["export", "A01.mtb", "--out", "out"] + sds)
    t.equal(status, 2, f"sds, the same recording again without --overwrite: refused ({err!r})")
    t.equal(tree("out"), merged, "sds, refused: every file as it was")
    status, out, err = w.run(d, ["export", "A01.mtb", "--out", "out", "--overwrite"] + sds)
    t.equal((status, err), (0, ""), "sds --overwrite, the same recording again: exit 0")
    want = dict(merged)
    for f, data in a_whole.items():
        want[f] = data + (b_alone.get(f, b"") if f != "A01.xml" else b"")
    t.equal(tree("out"), want, "sds --overwrite, the same recording again: its records replaced "
                               "by its whole export's, B01's kept")
    # In one run, B01 before A01, both with --overwrite: each replaces its own records only.
    status, out, err = w.run(d, ["export", "B01.mtb", "A01.mtb", "--out", "out", "--overwrite"] + sds)
    t.equal((status, err), (0, ""), "sds --overwrite, B01 then A01 in one run: exit 0")
    t.equal(tree("out"), want, "sds --overwrite, B01 then A01 in one run: the same bytes")
    # A file of the user's under a day file's name is no miniSEED to merge with: it stays.
    tail = "; a day file is merged with miniSEED records only, nothing kept\n"
    os.makedirs(os.path.join(d, "user", os.path.dirname(day)))
    with open(os.path.join(d, "user", day), "wb") as f:
        f.write(b"my notes on the day")
    for extra in ([], ["--overwrite"]):
        status, out, err = w.run(d, ["export", "B01.mtb", "--out", "user"] + extra + sds)
        t.equal((status, out, err), (1, "", f"k7: B01.mtb: its day file {shown('user/' + day)} cannot be "
                                            "read as miniSEED (no whole miniSEED record at byte 0)" + tail),
                f"sds {extra}, a user's file under a day file's name: refused")
        t.equal(tree("user"), {day: b"my notes on the day"}, f"sds {extra}, a user's file: kept, "
                                                              "nothing else written")
    # A link under a day file's name, to a day file elsewhere: never merged nor replaced.
    if not w.wine:
        os.makedirs(os.path.join(d, "linked", os.path.dirname(day)))
        os.symlink(os.path.join(d, "fresh", day), os.path.join(d, "linked", day))
        status, out, err = w.run(d, ["export", "B01.mtb", "--out", "linked"] + sds)
        t.equal((status, out, err), (1, "", f"k7: B01.mtb: its day file linked/{day} is not a regular "
                                            "file (a link, a folder or a device)" + tail),
                "sds, a link under a day file's name: refused")
        t.check(os.path.islink(os.path.join(d, "linked", day)) and
                tree("fresh") == a_whole and sorted(tree("linked")) == [day],
                "sds, a link under a day file's name: the link and its file as they were")


def in_window(traces, rate, start_us, end_us):
    """The samples of [(channel, start µs, counts)] whose times lie in [start, end), as traces."""
    out = []
    for c, s, data in traces:
        kept = [(micros_at(s, n, rate), v) for n, v in enumerate(data)
                if start_us <= micros_at(s, n, rate) < end_us]
        if kept:
            out.append((c, kept[0][0], [v for _, v in kept]))
    return sorted(out, key=lambda x: (x[0], x[1]))


def check_selection(t, w):
    d = w.folder("selection")
    # Records that are not a second long: a gap in bands 4 and 5 (0.8 s of samples, then a mark at
    # 8 s), an overlap in band 2.
    w.sh(d, "$K7SYNTH --preset odd-records --out . --name S01 --expect expect.txt >/dev/null && "
            "$K7SYNTH --out . --name G01 --channels 1 --records 6 --truncate 3:20000 >/dev/null")
    calls = predicted(os.path.join(d, "expect.txt"))
    codes = [c + k for c in "QF" for k in "12"]
    at = lambda text: int(datetime.datetime.fromisoformat(text).replace(
        tzinfo=datetime.timezone.utc).timestamp() * 1_000_000)
    window = ("2019-05-12T10:30:00.5", "2019-05-12T10:30:08.1Z")
    # name, recording, arguments, exit status, bands written (None: those of the selected bands
    # with samples in the window), window (µs) or None
    cases = [
        ("bands 1,4-5", "S01", ["--bands", "1,4-5"], 0, (1, 4, 5), None),
        # Edges between samples, one on a half microsecond at 192 kHz (sample 96,012 at
        # 500,062.5 µs, which is 500,063 and so in the window).
        ("a window across a gap", "S01", ["--bands", "4-5", "--start", "2019-05-12T10:30:00.500063",
                                          "--end", "2019-05-12T10:30:08.100001Z"],
         0, (4, 5), (at("2019-05-12T10:30:00.500063"), at("2019-05-12T10:30:08.100001"))),
        ("from a time on", "S01", ["--start", "2019-05-12T10:31:30"], 0, None,
         (at("2019-05-12T10:31:30"), 1 << 62)),
        ("up to a time", "S01", ["--bands", "2-3", "--end", "2019-05-12T10:30:30.5"], 0, (2, 3),
         (-1 << 62, at("2019-05-12T10:30:30.5"))),
        ("judged on the selected bands", "G01", ["--bands", "1-2,4-5"], 0, (1, 2, 4, 5), None),
        ("a damaged band selected", "G01", ["--bands", "3"], 1, (3,), None),
    ]
    for name, rec, argv, exit, bands, win in cases:
        if bands is None:
            bands = tuple(b for b in RATES if in_window(
                expected_traces(d, rec, b, calls[b], 4), RATES[b], *win))
            t.check(0 < len(bands) < 5, f"selection {name}: some bands in the window ({bands})")
        out = os.path.join(d, "out-" + name.replace(" ", "-").replace(",", ""))
        os.makedirs(out)
        status, text, err = w.run(d, ["export", f"{rec}.mtb", "--to", "mseed", "--out", out] + argv)
        t.equal(status, exit, f"selection {name}: exit status ({err!r})")
        t.equal(sorted(os.listdir(out)), sorted([f"{rec}.{NAMES[b]}.mseed" for b in bands] + [f"{rec}.xml"]),
                f"selection {name}: the files")
        xml = open(os.path.join(out, f"{rec}.xml"), encoding="utf-8").read()
        t.equal(sorted(set(re.findall(r'locationCode="(\d+)"', xml))), [f"0{b}" for b in bands],
                f"selection {name}: the StationXML's bands")
        if rec != "S01":
            continue
        for band in bands:
            want = expected_traces(d, rec, band, calls[band], 4)
            if win:
                want = in_window(want, RATES[band], *win)
            got = []
            for start, data in sac_traces(w, [os.path.join(out, f"{rec}.{NAMES[band]}.mseed")]):
                got.append((start, data))
            t.equal(sorted(got), sorted((s, data) for _, s, data in want),
                    f"selection {name}, band {band}: the traces (starts and every sample)")

    # The window in the CSV: the same samples at the same times.
    out = os.path.join(d, "out-csv")
    os.makedirs(out)
    status, text, err = w.run(d, ["export", "S01.mtb", "--to", "csv", "--out", out, "--bands", "4",
                                  "--start", window[0], "--end", window[1]])
    rows = open(os.path.join(out, "S01.24kHz.csv"), encoding="ascii").read().split("\n")[1:-1]
    t.equal((status, len(rows)), (0, 7200 + 2400), "selection, csv: the scans in the window")
    t.equal([rows[0][:30], rows[7199][:30], rows[7200][:30], rows[-1][:30]],
            ["2019-05-12T10:30:00.500000000Z", "2019-05-12T10:30:00.799958333Z",
             "2019-05-12T10:30:08.000000000Z", "2019-05-12T10:30:08.099958333Z"],
            "selection, csv: the times at the window's edges and the gap")

    # Nothing in the selection: one line, nothing written.
    out = os.path.join(d, "out-nothing")
    os.makedirs(out)
    status, text, err = w.run(d, ["export", "S01.mtb", "--to", "mseed", "--out", out,
                                  "--start", "2020-01-01"])
    t.equal((status, text, err, os.listdir(out)),
            (0, "S01.mtb: nothing in the selection, nothing written\n", "", []),
            "selection, nothing in it")

    # Wrong values: one line, exit 2, nothing written.
    bad = [
        ("--bands", "6", "a list of band numbers 1 to 5 and ranges, such as 1,3-5"),
        ("--bands", "3-1", None), ("--bands", "1,,2", None), ("--bands", "", None),
        ("--start", "2019-05-12 10:30", None), ("--start", "2019-02-29", "not a date and time of the calendar"),
        ("--end", "2019-05-12T24:00", None), ("--end", "2019-05-12T10:30:00.1234567Z", None),
        ("--start", "2019-05-12T10:30:00+01:00", None),
    ]
    out = os.path.join(d, "out-bad")
    os.makedirs(out)
    for option, value, line in bad:
        status, text, err = w.run(d, ["export", "S01.mtb", "--to", "mseed", "--out", out, option, value])
        t.equal((status, text), (2, ""), f"selection {option} {value!r}: exit 2, nothing on stdout")
        t.check(err.count("\n") == 1 and err.startswith("k7: "), f"selection {option} {value!r}: one line: {err!r}")
        if line:
            t.equal(err, f"k7: {option} {value}: {line}\n", f"selection {option} {value!r}: the line")
    for argv, line in [
            (["--to", "csv", "--layout", "sds"], "--layout sds: the SDS layout holds miniSEED; use it with --to mseed"),
            (["--to", "mseed", "--layout", "tree"], None)]:
        status, text, err = w.run(d, ["export", "S01.mtb", "--out", out] + argv)
        t.equal((status, text), (2, ""), f"{argv}: exit 2, nothing on stdout")
        t.check(err.count("\n") == 1 and err.startswith("k7: "), f"{argv}: one line: {err!r}")
        if line:
            t.equal(err, f"k7: {line}\n", f"{argv}: the line")
    status, text, err = w.run(d, ["export", "S01.mtb", "--to", "mseed", "--out", out,
                                  "--start", "2019-05-12T11:00", "--end", "2019-05-12T10:00"])
    t.equal((status, err), (2, "k7: --start 2019-05-12T11:00 --end 2019-05-12T10:00: the window's "
                               "start must come before its end\n"), "selection: an empty window")
    t.equal(os.listdir(out), [], "selection, wrong values: nothing written")


# The positions of the stations k7synth writes (101, and the presets' 1203): with them every
# miniSEED export has its StationXML, so that the exit status says what the miniSEED is.
STATIONS = "station,latitude,longitude,elevation\n101,45,-120,1500\n1203,-33.5,151.25,120.5\n"
XX_NOTE = "k7: note: network XX is a temporary code"


class MiniSeedWork(Work):
    """Work whose miniSEED exports are given the stations' positions, and whose standard error
    leaves out the note on network XX (the StationXML tests hold both)."""

    def run(self, cwd, args, prefix=()):
        args = list(args)
        if args[:1] == ["export"] and "mseed" in args and "--stations" not in args:
            stations = os.path.join(self.root, "stations.csv")
            with open(stations, "w", encoding="ascii") as f:
                f.write(STATIONS)
            args += ["--stations", stations]
        status, out, err = super().run(cwd, args, prefix)
        err = "".join(line for line in err.splitlines(keepends=True) if not line.startswith(XX_NOTE))
        return status, out, err


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--k7", required=True)
    ap.add_argument("--k7synth", required=True)
    ap.add_argument("--msview", required=True)
    ap.add_argument("--work", required=True)
    args = ap.parse_args()
    w = MiniSeedWork(args.k7, args.k7synth, args.work)
    w.msview = args.msview
    t = Failures()
    check_record_times(t, w)
    check_sds(t, w)
    check_sds_shared_day(t, w)
    check_sds_overwrite(t, w)
    check_selection(t, w)
    return t.finish("k7 miniSEED")


if __name__ == "__main__":
    sys.exit(main())
