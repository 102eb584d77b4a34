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
  doubled. A failed export leaves none of the folders it made.
"""
import argparse
import datetime
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from k7_test_lib import Failures, Work, band_records, count  # noqa: E402
from export_test import BAND_CODE, NAMES, RATES, predicted, read_sac  # noqa: E402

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
        want = {"D01.xml"}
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


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--k7", required=True)
    ap.add_argument("--k7synth", required=True)
    ap.add_argument("--msview", required=True)
    ap.add_argument("--work", required=True)
    args = ap.parse_args()
    w = Work(args.k7, args.k7synth, args.work)
    w.msview = args.msview
    t = Failures()
    check_record_times(t, w)
    check_sds(t, w)
    return t.finish("k7 miniSEED")


if __name__ == "__main__":
    sys.exit(main())
