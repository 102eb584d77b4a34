#!/usr/bin/python3
"""k7 export's miniSEED read back by libmseed's own programs: record start times, the SDS layout,
the selection of bands and times.

Usage: mseed_test.py --k7 "CMD" --k7synth PATH --msview PATH --work DIR

- Record times: for the 24 kHz and 192 kHz bands of long recordings of random content (records
  of varying sample counts), with a segment mark in each, every record's start as msview reads it
  is the segment's start + n / rate rounded to the nearest microsecond (n: the samples of the
  segment before the record), exactly.
"""
import argparse
import datetime
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from k7_test_lib import Failures, Work  # noqa: E402
from export_test import NAMES, RATES, predicted  # noqa: E402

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
    return t.finish("k7 miniSEED")


if __name__ == "__main__":
    sys.exit(main())
