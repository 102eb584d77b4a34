#!/usr/bin/python3
"""Times past 2038 and before 1901: every date k7 shows or writes, from the recording's start time
text counted in 64 bits, while the host's section shows the 32-bit second the host receives.

Usage: times_test.py --k7 "CMD" --k7synth PATH --msview PATH --work DIR [--python DIR]

One table of rows (start time text, clock offset) around 2^31 s; each row's recording holds
bands 1 and 2 (one channel, 20 records of one second, record 11 a boundary record of 7 scans
that opens a second segment 10 s after the start). For each row every date is compared with the
one Python's datetime gives for it: inspect's text (the recording's start, each band's
segments, the host's section with its wrapped seconds said as such) and JSON, the summary line,
every miniSEED record's start as libmseed's msview reads it, the SDS day files (year and day of
the year of every day a sample lies in), the StationXML's startDate (it writes no endDate), the
CSV's time of every sample; natively also the figure of band 1 (it is the figure of a twin
recording whose start lies inside 32 bits, moved by --clock-offset to the same time, but for the
title, which names the offset), and with
--python the module's segments and sample times (numpy.datetime64) and k7.dask's.
"""
import argparse
import csv
import datetime
import json
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from k7_test_lib import Failures, Work  # noqa: E402
from export_test import BAND_CODE, NAMES, RATES  # noqa: E402
from mseed_test import off_records, records  # noqa: E402
from plot_test import read_png  # noqa: E402

TITLE_ROWS = 40  # a figure's rows down to the overlap legend's: the title

EPOCH = datetime.datetime(1970, 1, 1, tzinfo=datetime.timezone.utc)

# (what, startGPSTime, --clock-offset)
ROWS = [
    ("a mark past 2^31", "2038-01-19 03:14:00", 0),
    ("the last 32-bit second", "2038-01-19 03:14:07", 0),
    ("the first second past it", "2038-01-19 03:14:08", 0),
    ("a leap day into March", "2040-02-29 23:59:58", 0),
    ("an offset past 2^31", "2038-01-19 03:14:00", 1_000_000_000),
    ("a negative offset to before 1970", "2019-05-12 10:30:00", -1_000_000_000),
    ("before 1970", "1960-03-01 12:00:00", 0),
    ("before 1901", "1899-12-31 23:59:58", 0),
]
SHAPE = "--channels 1 --bands 54 --records 20 --boundary 10:7:1"
BANDS = (1, 2)
MARK = 10  # seconds after the start: the second segment's mark
STATIONS = "station,latitude,longitude,elevation\n101,45,-120,1500\n"


def seconds_of(text):
    t = datetime.datetime.fromisoformat(text).replace(tzinfo=datetime.timezone.utc)
    return (t - EPOCH) // datetime.timedelta(seconds=1)


def low32(s):
    return (s + 2 ** 31) % 2 ** 32 - 2 ** 31


def when(s):
    return EPOCH + datetime.timedelta(seconds=s)


def utc_text(s):
    return when(s).strftime("%Y-%m-%d %H:%M:%S") + " UTC"


def utc_iso(s):
    return when(s).strftime("%Y-%m-%dT%H:%M:%S") + "Z"


def text_of(s):
    return when(s).strftime("%Y-%m-%d %H:%M:%S")


def sample_ns(start, i, rate):
    """Sample i of a segment starting at the whole second `start`, to the nearest ns (half up)."""
    return (start + i // rate) * 10 ** 9 + (2 * (i % rate) * 10 ** 9 + rate) // (2 * rate)


def ns_text(ns, iso):
    """"2038-01-19T03:14:00.8Z" (no fraction on a whole second); the report's form with iso false."""
    whole, rest = divmod(ns, 10 ** 9)
    fraction = f".{rest:09d}".rstrip("0") if rest else ""
    return (utc_iso(whole)[:-1] + fraction + "Z") if iso else (utc_text(whole)[:-4] + fraction + " UTC")


def segments(t, band):
    """The band's segments: [(start seconds, scans)]; records of one second, a boundary of 7."""
    n = RATES[band]
    return [(t, MARK * n), (t + MARK, 7 + (20 - MARK - 1) * n)]


def sample_times(t, band):
    rate = RATES[band]
    return [sample_ns(s, i, rate) for s, scans in segments(t, band) for i in range(scans)]


def host_second(t0, h):
    """A second of the host's section: the 32-bit second and where it wrapped, its time."""
    full = t0 + (h - low32(t0)) % 2 ** 32
    text = f"{h} = {utc_text(h)}"
    return text + (f" (wrapped: the 32-bit second of {utc_text(full)})" if full != h else "")


def check_inspect(t, w, d, what, t0, offset):
    t1 = t0 + offset
    h, m = low32(t0), low32(t0 + MARK)
    status, out, err = w.run(d, ["inspect", "A01.mtb", "--clock-offset", str(offset)])
    t.equal((status, err), (1, ""), f"{what}: inspect exits 1 (bands 3 to 5 missing)")
    t.check(f", start {utc_text(t1)} (" in out, f"{what}: inspect's start {utc_text(t1)}:\n{out}")
    for band in BANDS:
        end = sample_ns(t1 + MARK, segments(0, band)[1][1], RATES[band])
        line = (f"    2 segments, {utc_text(t1)} to {ns_text(end, False)}: no gap; no overlap\n")
        t.check(line in out, f"{what}: band {band}'s segments {line!r}")
    host = out[out.index("  host\n"):]
    missing = ", flag 0, then two scans of zeros"
    want = ("  host\n"
            f"    registration: yes, header start {host_second(t0, h)}\n"
            f"    band 1 mark at record 11: {host_second(t0, m)}, flag 1\n"
            f"    band 2 mark at record 1: {host_second(t0, h)}, flag 0\n"
            f"    band 2 mark at record 11: {host_second(t0, m)}, flag 1\n" +
            "".join(f"    band {b} mark for the missing file: {host_second(t0, h)}{missing}\n"
                    for b in (3, 4, 5)))
    t.equal(host, want, f"{what}: inspect's host section")

    status, out, err = w.run(d, ["inspect", "A01.mtb", "--json", "--clock-offset", str(offset)])
    r = json.loads(out)["recordings"][0]
    t.equal((r["header"]["start"], r["header"]["startUtc"]), (t0, utc_iso(t1)),
            f"{what}: JSON header start")
    for band in BANDS:
        rate = RATES[band]
        got = [(s["startUtc"], s["endUtc"], s["scans"]) for s in r["bands"][band - 1]["segments"]]
        exp = [(ns_text(s * 10 ** 9, True), ns_text(sample_ns(s, n, rate), True), n)
               for s, n in segments(t1, band)]
        t.equal(got, exp, f"{what}: JSON band {band} segments")
        t.equal(r["bands"][band - 1]["overlaps"] + r["bands"][band - 1]["gaps"], [],
                f"{what}: JSON band {band}: no gap, no overlap")

    def mark(band, record, s, flag):
        full = t0 + (s - h) % 2 ** 32
        m = {"band": band, "record": record, "seconds": s, "utc": utc_iso(s)}
        if full != s:
            m["wrappedFrom"] = utc_iso(full)
        return {**m, "flag": flag}

    want = {"registered": True, "start": h}
    if h != t0:
        want["wrappedFrom"] = utc_iso(t0)
    want["marks"] = [mark(1, 11, m, 1), mark(2, 1, h, 0), mark(2, 11, m, 1)] + [
        mark(b, None, h, 0) for b in (3, 4, 5)]
    t.equal(json.dumps(r["host"]), json.dumps(want), f"{what}: JSON host section")

    status, out, err = w.run(d, ["inspect", "A01.mtb", "--summary", "--clock-offset", str(offset)])
    line = next(csv.reader(out.splitlines()[1:2]))
    t.equal(line[3], utc_iso(t1), f"{what}: the summary's start")


def check_exports(t, w, d, what, t0, offset):
    t1 = t0 + offset
    with open(os.path.join(d, "stations.csv"), "w", encoding="ascii") as f:
        f.write(STATIONS)
    moved = ["--clock-offset", str(offset), "--stations", "stations.csv"]
    os.makedirs(os.path.join(d, "m"))
    status, out, err = w.run(d, ["export", "A01.mtb", "--to", "mseed", "--out", "m"] + moved)
    t.equal(status, 1, f"{what}: miniSEED export exits 1 (bands 3 to 5 missing): {err!r}")
    for band in BANDS:
        recs = records(w.msview, os.path.join(d, "m", f"A01.{NAMES[band]}.mseed"))
        off, whole = off_records(recs, segments(t1, band), RATES[band])
        t.check(whole and recs, f"{what}: band {band}'s records hold its segments' samples")
        t.equal(off, 0, f"{what}: band {band}'s records off segment start + n / rate "
                        f"(of {len(recs)}; first at {recs[:1]})")
    xml = open(os.path.join(d, "m", "A01.xml"), encoding="utf-8").read()
    t.equal(sorted(set(re.findall(r'(startDate|endDate)="([^"]*)"', xml))),
            [("startDate", utc_iso(t1))], f"{what}: StationXML dates")

    os.makedirs(os.path.join(d, "s"))
    status, out, err = w.run(d, ["export", "A01.mtb", "--to", "mseed", "--layout", "sds",
                                 "--network", "K7", "--out", "s"] + moved)
    t.equal(status, 1, f"{what}: SDS export exits 1: {err!r}")
    got, want = set(), set()
    for top, _, files in os.walk(os.path.join(d, "s")):
        for name in files:
            rel = os.path.relpath(os.path.join(top, name), os.path.join(d, "s")).split(os.sep)
            if len(rel) == 5:
                got.add((rel[0], rel[3], name))
    for band in BANDS:
        days = {ns // (86400 * 10 ** 9) for ns in sample_times(t1, band)}
        for day in days:
            date = EPOCH + datetime.timedelta(days=day)
            year, doy = f"{date.year:04d}", f"{date.timetuple().tm_yday:03d}"
            chan = f"{BAND_CODE[band]}Q1"
            want.add((year, f"{chan}.D", f"K7.101.0{band}.{chan}.D.{year}.{doy}"))
    t.equal(sorted(got), sorted(want), f"{what}: SDS day files")

    os.makedirs(os.path.join(d, "c"))
    status, out, err = w.run(d, ["export", "A01.mtb", "--to", "csv", "--out", "c",
                                 "--clock-offset", str(offset)])
    for band in BANDS:
        with open(os.path.join(d, "c", f"A01.{NAMES[band]}.csv"), encoding="utf-8") as f:
            times = [row[0] for row in csv.reader(f)][1:]
        want = [f"{utc_iso(ns // 10 ** 9)[:-1]}.{ns % 10 ** 9:09d}Z" for ns in sample_times(t1, band)]
        t.check(times == want, f"{what}: band {band}'s CSV times ({times[:1]} ... {times[-1:]}, "
                               f"expected {want[:1]} ... {want[-1:]})")


def check_plot(t, w, d, what, t0, offset):
    """Band 1's figure is that of a twin recording starting inside 32 bits, moved to the same
    time by --clock-offset (both within its range)."""
    t1 = t0 + offset
    twin = min(max(t1, -2 ** 31), 2 ** 31 - 1 - 20)
    if twin == t0 or abs(t1 - twin) > 1_000_000_000:
        return
    w.sh(d, f'$K7SYNTH --out . --name T01 {SHAPE} --start "{text_of(twin)}" >/dev/null')
    for name, by in (("A01", offset), ("T01", t1 - twin)):
        status, out, err = w.run(d, ["plot", f"{name}.mtb", "--band", "1", "--out", f"{name}.png",
                                     "--clock-offset", str(by)])
        t.equal((status, err), (0, ""), f"{what}: plot {name}")
    # Below the title, which names each figure's own clock offset: the same pixels.
    below = lambda name: read_png(os.path.join(d, f"{name}.png"))[2][TITLE_ROWS:]
    t.check(below("A01") == below("T01"),
            f"{what}: band 1's figure is its twin's of {text_of(twin)} moved by {t1 - twin} s")


def check_module(t, path, what, t0):
    import dask
    import numpy
    import k7
    import k7.dask
    for band in BANDS:
        b = k7.open(path).band(band)
        (s1, n1), (s2, n2) = segments(t0, band)
        want = [(numpy.datetime64(s1 * 10 ** 9, "ns"), 0, n1, 0),
                (numpy.datetime64(s2 * 10 ** 9, "ns"), n1, n2, 1)]
        t.equal(b.segments, want, f"{what}: the module's band {band} segments")
        want = sample_times(t0, band)
        got = b.to_xarray()["time"].values
        t.check(got.dtype == numpy.dtype("datetime64[ns]") and got.view(numpy.int64).tolist() == want,
                f"{what}: the module's band {band} times ({got[:1]} ... {got[-1:]})")
        with dask.config.set(scheduler="synchronous"):
            got = k7.dask.open(path, band=band)[0]["time"].values
        t.equal(got.view(numpy.int64).tolist(), want, f"{what}: k7.dask's band {band} times")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--k7", required=True)
    ap.add_argument("--k7synth", required=True)
    ap.add_argument("--msview", required=True)
    ap.add_argument("--work", required=True)
    ap.add_argument("--python", help="the folder of the module k7, to check it too")
    args = ap.parse_args()
    w = Work(args.k7, args.k7synth, args.work)
    w.msview = args.msview
    if args.python:
        sys.path.insert(0, args.python)
    t = Failures()
    for n, (what, text, offset) in enumerate(ROWS):
        what = f"{text} {offset:+d} s ({what})"
        d = w.folder(f"row{n}")
        w.sh(d, f'$K7SYNTH --out . --name A01 {SHAPE} --start "{text}" >/dev/null')
        t0 = seconds_of(text)
        check_inspect(t, w, d, what, t0, offset)
        check_exports(t, w, d, what, t0, offset)
        if not w.wine:
            check_plot(t, w, d, what, t0, offset)
        if args.python:
            check_module(t, os.path.join(d, "A01.mtb"), what, t0)
    return t.finish("k7 times")


if __name__ == "__main__":
    sys.exit(main())
