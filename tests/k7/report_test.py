#!/usr/bin/python3
"""k7 report: the data-quality report of a small survey made by k7synth, read back.

Usage: report_test.py --k7 "CMD" --k7synth PATH --work DIR [--python DIR] [--native-k7 PATH]

The same checks natively and for k7.exe under Wine (its own FFTW, built from Debian's source
package), but for those that need the Python module (natively only) and the signals Windows does
not have (Wine turns SIGINT into the console's Ctrl+C; the others end Wine itself).

The survey: stations 1001 to 1005 on one noise (every channel a copy of it, so every pair
coherent), station 1002's Ex a sine past full scale (saturated), station 1003's Ey one count
(flat) and its line name <script>alert(1)</script>, station 1005's band 3 file cut short; a
station table placing them, station 1002's site </svg>. Checked:
- the outputs and the exit status (1: a band ended early);
- report.json's fields, and its figures against this test's own arithmetic on the band files'
  words: every channel's saturated count, longest flat run, and the magnetic channels' mean and
  RMS (gain 1, mV); the densities of Hx and Hy and the coherence Ex-Hy of bands 1 and 2 against
  a Welch average computed here (Hann, nperseg and noverlap as report.json says, mean removed);
- with --python (the native tree's module), every recording's every band with samples in
  report.json equal
  to the module's own figures of it, bit for bit: band.psd(units="physical") (frequencies,
  densities, units), band.health(units="physical") (saturated, longest flat run, mean, RMS,
  drift, units), None where the module has NaN; band.coherence("Ex", "Hy") and ("Ey", "Hx")
  within 1e-5 where both densities hold 1e-3 of their largest (the report's are of the physical
  values, the module's of the host's);
- the channels that look wrong: exactly 1002's Ex (saturated) and 1003's Ey (flat) among the
  channels, and pairs only of those;
- texts of the recordings and the table as text: the line name and the site in the pages' text,
  no script element, no element beyond the figures' own;
- output safety: existing outputs refused without --overwrite (nothing changed), replaced with
  it; an output that is the station table, or a link to a recording's database, refused;
- a page's size independent of the samples: two recordings of 10 and 40 records give station
  pages within 5 % of each other's size;
- a segment shorter than one Welch segment: marked in report.json and said on its page;
- bands of many stretches: report.json the same bytes with 1 and 7 workers, and (with --python)
  the module's figures of them bit for bit;
- --start and --end: the health and densities of the window's samples alone (against this test's
  arithmetic), the Welch length chosen from them, the segments still shown whole, the window in
  report.json and on the page; a window that ends before it starts refused; a window that
  leaves every band's first segment out (the health and averages of the second's samples);
- with --native-k7 (for k7.exe), its report.json of the survey against the native k7's: every
  field the same (paths with the system's separators), but for what the single-precision
  transforms make, whose rounding differs with FFTW's codelets: the densities within 1e-5 of
  their value or 1e-6 of the channel's largest, the coherences within 1e-5 where both densities
  hold 1e-3 of their largest, and the mains levels within 2e-5 of their value where the bins they
  are made of (the nearest and 12 either side) hold 1e-3 of the channel's largest;
- SIGINT, SIGTERM, SIGHUP and SIGQUIT (under Wine SIGINT) while the bands are read: exit 1, said,
  nothing left in the output folder (no page, no temporary file).
"""
import argparse
import cmath
import copy
import html.parser
import json
import math
import os
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from k7_test_lib import Failures, Work, band_records, count, write_stations  # noqa: E402

VALUE_PER_COUNT = 625.0 / 524288.0
FULL_SCALE_COUNT = 8304721
SCRIPT_LINE = "<script>alert(1)</script>"
SITE = "</svg>"


def make_survey(w, folder):
    noise = "--content noise:500:7"
    cases = [("S01", 1001, ""), ("S02", 1002, "--channel-content 1:sine:9990:7"),
             ("S03", 1003, "--channel-content 2:const:0"), ("S04", 1004, ""),
             ("S05", 1005, "--truncate 3:5000")]
    for name, station, extra in cases:
        w.sh(folder, f"$K7SYNTH --out . --name {name} {noise} {extra} >/dev/null")
        line = SCRIPT_LINE if station == 1003 else "L12"
        w.sh(folder, f"sqlite3 {name}.mtb \"UPDATE stationInfo SET station = {station}, "
                     f"lineName = '{line}'\"")
    write_stations(os.path.join(folder, "stations.csv"),
                   "station,latitude,longitude,elevation,site\n"
                   "1001,-33.50,151.20,10,North\n1002,-33.52,151.25,10,</svg>\n"
                   "1003,-33.55,151.22,10,c\n1004,-33.49,151.30,10,d\n1005,-33.58,151.28,10,e\n")


def band_values(path):
    """Per channel the counts of a band file and their values in mV (at the digitiser)."""
    counts = None
    for header, words in band_records(path):
        c = header["channels"]
        if counts is None:
            counts = [[] for _ in range(c)]
        for i, word in enumerate(words):
            counts[i % c].append(count(word))
    values = [[k * VALUE_PER_COUNT for k in ch] for ch in counts]
    return counts, values


def longest_run(counts):
    best = run = 0
    last = None
    for k in counts:
        run = run + 1 if k == last else 1
        last = k
        best = max(best, run)
    return best


def welch_spectra(x, y, rate, n, overlap):
    """The cross density of x and y by Welch's method (scipy's welch/csd, Hann, mean removed)."""
    window = [0.5 - 0.5 * math.cos(2 * math.pi * i / n) for i in range(n)]
    scale = 1.0 / (rate * sum(v * v for v in window))
    bins = n // 2 + 1
    total = [0j] * bins
    segments = 0
    for start in range(0, len(x) - n + 1, n - overlap):
        transforms = []
        for s in (x, y):
            part = s[start:start + n]
            mean = sum(part) / n
            part = [(v - mean) * w for v, w in zip(part, window)]
            transforms.append([sum(part[t] * cmath.exp(-2j * math.pi * k * t / n)
                                   for t in range(n)) for k in range(bins)])
        for k in range(bins):
            total[k] += transforms[0][k].conjugate() * transforms[1][k]
        segments += 1
    density = [v * scale / segments for v in total]
    for k in range(1, bins - (1 if n % 2 == 0 else 0)):
        density[k] *= 2
    return density


def same(got, want):
    """report.json's number (None for NaN) and the module's double, as the same double."""
    return (got is None and math.isnan(want)) if got is None or math.isnan(want) else got == want


def check_module(t, python, report, folder, stations):
    """report.json's figures against the Python module's of the same bands."""
    sys.path.insert(0, python)
    import k7
    for rec in report["recordings"]:
        opened = k7.open(os.path.join(folder, rec["path"]), stations=stations)
        for band in rec["bands"]:
            if not band["segments"]:
                continue  # no samples: the module has no figures of it (the cut band 3)
            name = f"{rec['station']} band {band['band']}"
            b = opened.band(band["band"])
            psd = b.psd(units="physical")
            health = b.health(units="physical")
            t.equal([c["name"] for c in band["channels"]], list(psd.coords["channel"].values),
                    f"{name}: the channels")
            t.equal(band["welch"]["nperseg"], psd.attrs["nperseg"], f"{name}: nperseg")
            t.equal(band["welch"]["noverlap"], psd.attrs["noverlap"], f"{name}: noverlap")
            for i, c in enumerate(band["channels"]):
                f = [float(v) for v in psd.coords["frequency"].values]
                d = [float(v) for v in psd.values[i]]
                t.check(c["psd"]["frequency"] == f, f"{name} {c['name']}: frequencies")
                t.check(len(c["psd"]["density"]) == len(d) and
                        all(same(g, v) for g, v in zip(c["psd"]["density"], d)),
                        f"{name} {c['name']}: densities as the module's")
                t.equal(c["psd"]["units"], str(psd.coords["channel_units"].values[i]),
                        f"{name} {c['name']}: density units")
                h = health[c["name"]]
                for key, theirs in (("saturated", "saturated"),
                                    ("longest_flat", "longest_flat_run"), ("mean", "mean"),
                                    ("rms", "rms"), ("drift_per_hour", "drift"),
                                    ("units", "units")):
                    t.check(c[key] == h[theirs] if isinstance(h[theirs], (int, str))
                            else same(c[key], h[theirs]),
                            f"{name} {c['name']} {key}: {c[key]} against the module's {h[theirs]}")
            # The report's coherences come from the same read as its physical densities, so of the
            # scaled values, the module's of the host's; single-precision transforms leave bins of
            # next to no power to rounding: within 1e-5 where both densities hold at least 1e-3
            # of their largest (docs/k7-spectra.md, "Accuracy").
            names = [c["name"] for c in band["channels"]]
            for pair in band["coherence"]:
                coherence = b.coherence(*pair["pair"])
                v = [float(x) for x in coherence.values]
                dx, dy = (band["channels"][names.index(c)]["psd"]["density"] for c in pair["pair"])
                mx, my = max(x or 0 for x in dx), max(y or 0 for y in dy)
                t.check(len(pair["value"]) == len(v) and
                        all(g is not None and abs(g - x) <= 1e-5
                            for g, x, px, py in zip(pair["value"], v, dx, dy)
                            if px and py and px >= 1e-3 * mx and py >= 1e-3 * my),
                        f"{name} {pair['pair']}: coherence as the module's")


def close(got, want, largest, what, t):
    """Within 1e-5 of the value or 1e-6 of the largest; None (NaN) only where want has None."""
    ok = all((g is None and v is None) or
             (g is not None and v is not None and
              (abs(g - v) <= 1e-5 * abs(v) or abs(g - v) <= 1e-6 * largest))
             for g, v in zip(got, want)) and len(got) == len(want)
    t.check(ok, f"{what}: {got[:4]} against {want[:4]}")


def without_transforms(report, sep):
    """report.json without the figures of the transforms, its paths with '/'."""
    r = copy.deepcopy(report)
    for rec in r["recordings"]:
        rec["path"] = rec["path"].replace(sep, "/")
        for band in rec["bands"]:
            for c in band["channels"]:
                del c["psd"]["density"]
                for m in c["mains"]:
                    del m["level"]
            for pair in band["coherence"]:
                del pair["value"]
    return r


def check_same_report(t, got, want, sep):
    """k7.exe's report.json against the native k7's of the same survey."""
    t.check(without_transforms(got, sep) == without_transforms(want, sep),
            "k7.exe's report.json as the native k7's but for the transforms' figures")
    for rec, native in zip(got["recordings"], want["recordings"]):
        for band, theirs in zip(rec["bands"], native["bands"]):
            name = f"k7.exe: {rec['station']} band {band['band']}"
            densities = {}
            for c, n in zip(band["channels"], theirs["channels"]):
                d = n["psd"]["density"]
                if d is None:  # a band without samples
                    t.equal(c["psd"]["density"], None, f"{name} {c['name']}: no density")
                    continue
                largest = max(v or 0 for v in d)
                densities[n["name"]] = d, largest
                close(c["psd"]["density"], d, largest, f"{name} {c['name']} density", t)
                for m, k in zip(c["mains"], n["mains"]):
                    b = round(k["frequency"] / n["psd"]["frequency"][1])
                    if largest > 0 and all(v is not None and v >= 1e-3 * largest
                                           for v in d[b - 12:b + 13]):
                        t.check(m["level"] is not None and
                                abs(m["level"] - k["level"]) <= 2e-5 * abs(k["level"]),
                                f"{name} {c['name']} mains {k['frequency']}: {m['level']} "
                                f"against {k['level']}")
            for pair, n in zip(band["coherence"], theirs["coherence"]):
                (dx, mx), (dy, my) = (densities[c] for c in n["pair"])
                t.check(len(pair["value"]) == len(n["value"]) and
                        all(g is not None and v is not None and abs(g - v) <= 1e-5
                            for g, v, px, py in zip(pair["value"], n["value"], dx, dy)
                            if px and py and px >= 1e-3 * mx and py >= 1e-3 * my),
                        f"{name} {n['pair']}: coherence as the native k7's")


def check_figures(t, rec, folder, sep):
    """One recording's bands 1 and 2 against this test's arithmetic."""
    name = os.path.splitext(os.path.basename(rec["path"].replace(sep, "/")))[0]
    for band in rec["bands"]:
        number = band["band"]
        counts, values = band_values(os.path.join(folder, f"{name}.RTS{6 - number}"))
        names = [c["name"] for c in band["channels"]]
        for i, ch in enumerate(band["channels"]):
            t.equal(ch["saturated"], sum(abs(k) >= FULL_SCALE_COUNT for k in counts[i]),
                    f"{name} band {number} {ch['name']} saturated")
            t.equal(ch["longest_flat"], longest_run(counts[i]),
                    f"{name} band {number} {ch['name']} longest flat run")
            if ch["name"] in ("Hx", "Hy"):
                v = values[i]
                mean = sum(v) / len(v)
                rms = math.sqrt(sum(a * a for a in v) / len(v))
                # The host's values are single precision: within 1e-6 of the RMS.
                t.check(abs(ch["mean"] - mean) <= 1e-6 * rms,
                        f"{name} band {number} {ch['name']} mean {ch['mean']} against {mean}")
                t.check(abs(ch["rms"] - rms) <= 1e-6 * rms,
                        f"{name} band {number} {ch['name']} rms {ch['rms']} against {rms}")
                t.equal(ch["units"], "mV", f"{name} band {number} {ch['name']} units")
        if number > 2:
            continue
        welch = band["welch"]
        t.equal(welch["window"], "hann", "the window")
        n, overlap, rate = welch["nperseg"], welch["noverlap"], band["rate"]
        for c in ("Hx", "Hy"):
            i = names.index(c)
            want = [v.real for v in welch_spectra(values[i], values[i], rate, n, overlap)]
            got = band["channels"][i]["psd"]["density"]
            close(got, want, max(want), f"{name} band {number} {c} density", t)
            t.equal(band["channels"][i]["psd"]["units"], "mV2/Hz", f"{c} density units")
            freq = band["channels"][i]["psd"]["frequency"]
            t.check(freq == [k * (1.0 / (n * (1.0 / rate))) for k in range(n // 2 + 1)],
                    f"{c} frequencies")
        a, b = names.index("Ex"), names.index("Hy")
        pxy = welch_spectra(values[a], values[b], rate, n, overlap)
        pxx = welch_spectra(values[a], values[a], rate, n, overlap)
        pyy = welch_spectra(values[b], values[b], rate, n, overlap)
        want = [abs(p) ** 2 / (x.real * y.real) for p, x, y in zip(pxy, pxx, pyy)]
        pair = [c for c in band["coherence"] if c["pair"] == ["Ex", "Hy"]]
        t.check(len(pair) == 1, f"{name} band {number}: one Ex-Hy coherence")
        if pair:
            got = pair[0]["value"]
            # Where both densities hold at least 1e-3 of their largest (docs/k7-spectra.md).
            px, py = max(v.real for v in pxx), max(v.real for v in pyy)
            ok = all(g is not None and abs(g - v) <= 1e-5 for g, v, x, y in
                     zip(got[1:], want[1:], pxx[1:], pyy[1:])
                     if x.real >= 1e-3 * px and y.real >= 1e-3 * py)
            t.check(ok and len(got) == len(want),
                    f"{name} band {number} Ex-Hy coherence {got[1:4]} against {want[1:4]}")


class Elements(html.parser.HTMLParser):
    """Element names in order and the text of a page."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.tags, self.text = [], []

    def handle_starttag(self, tag, attrs):
        self.tags.append(tag)

    def handle_data(self, data):
        self.text.append(data)


def parse(path):
    p = Elements()
    p.feed(open(path, encoding="utf-8").read())
    return p


def snapshot(folder):
    out = {}
    for root, _, files in os.walk(folder):
        for f in files:
            path = os.path.join(root, f)
            out[os.path.relpath(path, folder)] = open(path, "rb").read()
    return out


def reading_band(p, prefix):
    """Waits until process p holds a file open whose path starts with prefix (a recording's
    band files), or has ended: the signal then comes while the bands are read."""
    fds = f"/proc/{p.pid}/fd"
    for _ in range(600):
        if p.poll() is not None:
            return
        try:
            names = [os.readlink(os.path.join(fds, f)) for f in os.listdir(fds)]
        except OSError:
            names = []
        if any(n.startswith(prefix) for n in names):
            return
        time.sleep(0.05)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--k7", required=True)
    ap.add_argument("--k7synth", required=True)
    ap.add_argument("--work", required=True)
    ap.add_argument("--python")
    ap.add_argument("--native-k7")
    a = ap.parse_args()
    w = Work(a.k7, a.k7synth, a.work)
    t = Failures()
    sep = "\\" if w.wine else "/"  # k7.exe joins the folder and the name as Windows does
    d = w.folder("survey")
    make_survey(w, d)
    os.makedirs(os.path.join(d, "out"))
    status, out, err = w.run(d, ["report", ".", "--out", "out", "--stations", "stations.csv"])
    t.equal(status, 1, f"the survey's exit status (a band ended early); {err}")
    pages = [f"stations/{s}.html" for s in range(1001, 1006)]
    t.equal(sorted(p.replace(sep, "/") for p in out.split()),
            sorted(f"out/{p}" for p in ["index.html", "report.json"] + pages), "the files printed")
    report = json.load(open(os.path.join(d, "out", "report.json"), encoding="utf-8"))
    recs = {r["station"]: r for r in report["recordings"]}
    t.equal(sorted(recs), [str(s) for s in range(1001, 1006)], "the recordings' stations")
    t.equal(recs["1003"]["line"], SCRIPT_LINE, "a line name in report.json")
    t.equal([b["band"] for b in recs["1001"]["bands"]], [1, 2, 3, 4, 5], "the bands")
    t.equal([b["rate"] for b in recs["1001"]["bands"]], [15, 150, 2400, 24000, 192000], "rates")
    for station in ("1001", "1002", "1003"):
        check_figures(t, recs[station], d, sep)
    if a.python:
        check_module(t, a.python, report, d, os.path.join(d, "stations.csv"))
    if a.native_k7:
        os.makedirs(os.path.join(d, "native"))
        r = subprocess.run([a.native_k7, "report", ".", "--out", "native", "--stations",
                            "stations.csv"], cwd=d, capture_output=True, text=True)
        t.equal(r.returncode, 1, f"the native k7's report of the survey: {r.stderr}")
        native = json.load(open(os.path.join(d, "native", "report.json"), encoding="utf-8"))
        check_same_report(t, report, native, sep)
    band3 = recs["1005"]["bands"][2]
    t.check("end" in band3 and "every byte" not in band3["end"], f"the cut band's end: {band3}")

    wrong = report["suspect_channels"]
    channels = {(s["station"], s["band"], s["channel"]): s["reasons"] for s in wrong
                if "-" not in s["channel"]}
    t.equal(sorted({(s, c) for s, _, c in channels}), [("1002", "Ex"), ("1003", "Ey")],
            "the channels that look wrong")
    t.check(all("saturated" in r for (s, _, _), r in channels.items() if s == "1002"),
            f"1002's Ex saturated in every band: {channels}")
    t.check(all("flat" in r for (s, _, _), r in channels.items() if s == "1003"),
            f"1003's Ey flat in every band: {channels}")
    t.equal(sorted(b for s, b, _ in channels if s == "1003"), [1, 2, 3, 4, 5],
            "1003's Ey in every band")
    pairs = {(s["station"], s["channel"]) for s in wrong if "-" in s["channel"]}
    t.check(pairs <= {("1002", "Ex-Hy")}, f"pairs that look wrong: {pairs}")

    index = parse(os.path.join(d, "out", "index.html"))
    station = parse(os.path.join(d, "out", "stations", "1003.html"))
    t.check(SITE in "".join(index.text), "the site </svg> as text in the first page")
    t.check(SCRIPT_LINE in "".join(station.text), "the line name as text in its station's page")
    for name, page in (("index", index), ("1003", station)):
        t.check("script" not in page.tags, f"{name}: no script element")
    t.equal(index.tags.count("svg"), 2, "the first page's figures: the map and the timeline")
    # Per band two figures (densities, coherences) but for the cut band 3, which has none.
    t.equal(station.tags.count("svg"), 10, "1003's figures")
    t.equal(parse(os.path.join(d, "out", "stations", "1005.html")).tags.count("svg"), 8,
            "1005's figures (its band 3 delivered nothing)")

    before = snapshot(os.path.join(d, "out"))
    status, _, err = w.run(d, ["report", ".", "--out", "out", "--stations", "stations.csv"])
    t.equal(status, 2, "existing outputs without --overwrite")
    t.check("exists" in err or "already" in err, f"the refusal says so: {err}")
    t.check(snapshot(os.path.join(d, "out")) == before, "nothing changed by the refusal")
    status, _, err = w.run(d, ["report", ".", "--out", "out", "--stations", "stations.csv",
                               "--overwrite"])
    t.equal(status, 1, f"--overwrite replaces them: {err}")
    os.makedirs(os.path.join(d, "o2"))
    w.sh(d, "cp stations.csv o2/report.json")
    status, _, err = w.run(d, ["report", ".", "--out", "o2", "--stations", "o2/report.json",
                               "--overwrite"])
    t.equal(status, 2, f"an output that is the station table: {err}")
    os.makedirs(os.path.join(d, "o3"))
    os.symlink(os.path.join(d, "S01.mtb"), os.path.join(d, "o3", "index.html"))
    status, _, err = w.run(d, ["report", ".", "--out", "o3", "--overwrite"])
    t.equal(status, 2, f"an output that is a recording's database: {err}")
    t.check(os.path.islink(os.path.join(d, "o3", "index.html")), "the link left as it was")

    s = w.folder("sizes")
    for name, station, records in (("A", 2001, 10), ("B", 2002, 40)):
        w.sh(s, f"$K7SYNTH --out . --name {name} --records {records} --content noise:500:7 "
                f">/dev/null && sqlite3 {name}.mtb \"UPDATE stationInfo SET station = {station}\"")
    os.makedirs(os.path.join(s, "out"))
    status, _, err = w.run(s, ["report", ".", "--out", "out"])
    t.equal(status, 0, f"the two recordings' report: {err}")
    small, large = (os.path.getsize(os.path.join(s, "out", "stations", f"{n}.html"))
                    for n in (2001, 2002))
    t.check(abs(large - small) <= 0.05 * small,
            f"pages of 10 and 40 records: {small} and {large} bytes")

    b = w.folder("short")
    w.sh(b, "$K7SYNTH --out . --name B01 --boundary 5:3 >/dev/null && mkdir out")
    status, _, err = w.run(b, ["report", "B01.mtb", "--out", "out", "--bands", "1"])
    t.equal(status, 0, f"a band of two segments: {err}")
    band = json.load(open(os.path.join(b, "out", "report.json")))["recordings"][0]["bands"][0]
    t.equal([(x["samples"], x["shorter_than_welch_segment"], x["welch_segments"])
             for x in band["segments"]], [(75, False, 1), (63, True, 0)],
            f"band 1's segments against nperseg {band['welch']['nperseg']}")
    page = "".join(parse(os.path.join(b, "out", "stations", "101.html")).text)
    t.check("shorter than one Welch segment (64 samples)" in page, "the short segment said")

    # Bands of many stretches: report.json the same bytes with one worker and with seven, and
    # (natively) bit for bit the module's figures, which measure every stretch on one thread.
    m = w.folder("workers")
    w.sh(m, "$K7SYNTH --out . --name M01 --size-mb 16 --content noise:500:5 >/dev/null && "
            "mkdir one many")
    for folder, jobs in (("one", "1"), ("many", "7")):
        status, _, err = w.run(m, ["report", "M01.mtb", "--out", folder, "--jobs", jobs])
        t.equal(status, 0, f"the long bands' report with --jobs {jobs}: {err}")
    one, many = (open(os.path.join(m, f, "report.json"), "rb").read() for f in ("one", "many"))
    t.check(one == many, "report.json the same bytes with 1 and 7 workers")
    long_report = json.loads(one)
    t.check(all(b["segments"][0]["samples"] > 2 * 65536 and b["welch"]["welch_segments"] > 16
                for b in long_report["recordings"][0]["bands"]),
            "every long band spans three stretches of 65,536 samples and more")
    if a.python:
        check_module(t, a.python, long_report, m, None)

    # --start and --end: the figures of the samples within; the bands and segments shown whole.
    v = w.folder("window")
    w.sh(v, "$K7SYNTH --out . --name W01 --records 40 --content noise:500:7 >/dev/null && "
            "mkdir out whole")
    status, _, err = w.run(v, ["report", "W01.mtb", "--out", "whole", "--bands", "1"])
    t.equal(status, 0, f"the whole band's report: {err}")
    whole = json.load(open(os.path.join(v, "whole", "report.json")))
    first = whole["recordings"][0]["bands"][0]
    start = first["segments"][0]["start"]  # a whole second
    t.equal(whole["window"], {"start": None, "end": None}, "no window")
    # From 2 s after the start to 22.5 s after it: samples 30 to 337 of 15 Hz.
    begin_s = int(start[17:19]) + 2
    window_start = start[:17] + f"{begin_s:02d}Z" if begin_s < 60 else None
    t.check(window_start is not None, f"a start second below 58 (k7synth's default): {start}")
    end_s = int(start[17:19]) + 22
    window_end = start[:17] + f"{end_s:02d}.5Z"
    status, _, err = w.run(v, ["report", "W01.mtb", "--out", "out", "--bands", "1",
                               "--start", window_start, "--end", window_end])
    t.equal(status, 0, f"the window's report: {err}")
    part = json.load(open(os.path.join(v, "out", "report.json")))
    t.equal(part["window"], {"start": window_start, "end": window_end}, "the window said")
    band = part["recordings"][0]["bands"][0]
    t.equal([x["samples"] for x in band["segments"]], [x["samples"] for x in first["segments"]],
            "the segments shown whole")
    t.equal([x["samples_in_window"] for x in band["segments"]], [308],
            "the samples in the window: 2 s to 22.5 s of 15 Hz")
    counts, values = band_values(os.path.join(v, "W01.RTS5"))
    names = [c["name"] for c in band["channels"]]
    n, overlap = band["welch"]["nperseg"], band["welch"]["noverlap"]
    t.equal(n, 256, "the Welch length by the rule from the window's 308 samples")
    for c in ("Hx", "Hy"):
        i = names.index(c)
        ch = band["channels"][i]
        x = values[i][30:338]
        t.equal(ch["samples"], 308, f"{c}: the window's samples in the health")
        t.check(abs(ch["mean"] - sum(x) / len(x)) <= 1e-6 * max(abs(v) for v in x),
                f"{c}: the window's mean")
        want = [p.real for p in welch_spectra(x, x, 15.0, n, overlap)]
        close(ch["psd"]["density"], want, max(want), f"{c}: the window's density", t)
    page = "".join(parse(os.path.join(v, "out", "stations", "101.html")).text)
    t.check(f"The figures take the samples from {window_start} to before {window_end}" in page,
            "the window said on the station's page")
    status, _, err = w.run(v, ["report", "W01.mtb", "--out", "out", "--overwrite",
                               "--start", window_end, "--end", window_start])
    t.equal(status, 2, f"a window that ends before it starts: {err}")
    # Every band's first segment (5 s) wholly before the window, which opens with the second:
    # the health and the averages hold the window's samples of the second alone.
    w.sh(v, "$K7SYNTH --out . --name G01 --boundary 5:3 --size-mb 8 --content noise:500:9 "
            ">/dev/null && mkdir gap")
    status, _, err = w.run(v, ["report", "G01.mtb", "--out", "gap", "--jobs", "3",
                               "--start", start[:17] + f"{int(start[17:19]) + 5:02d}Z"])
    t.equal(status, 0, f"the window after the first segments: {err}")
    gap = json.load(open(os.path.join(v, "gap", "report.json")))
    for band in gap["recordings"][0]["bands"]:
        name = f"G01 band {band['band']}"
        inside = [x["samples_in_window"] for x in band["segments"]]
        t.equal(inside[0], 0, f"{name}: its first segment outside the window")
        t.equal([c["samples"] for c in band["channels"]], [sum(inside)] * len(band["channels"]),
                f"{name}: the health of the window's samples")
        t.equal(band["welch"]["welch_segments"],
                sum(x["welch_segments"] for x in band["segments"]),
                f"{name}: the Welch segments averaged")
        t.check(band["welch"]["welch_segments"] > 0 and
                all(d is not None for d in band["channels"][0]["psd"]["density"][1:]),
                f"{name}: densities of the window's samples")

    g = w.folder("signals")
    w.sh(g, "$K7SYNTH --out . --name I01 --size-mb 200 --content noise:500:3 >/dev/null")
    signals = [signal.SIGINT] if w.wine else [signal.SIGINT, signal.SIGTERM, signal.SIGHUP,
                                              signal.SIGQUIT]
    for sig in signals:
        out_dir = os.path.join(g, f"out_{sig.name}")
        os.makedirs(out_dir)
        p = subprocess.Popen(w.k7 + ["report", "I01.mtb", "--out", out_dir, "--jobs", "1"], cwd=g,
                             env=w.env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        reading_band(p, os.path.join(g, "I01.RTS"))
        running = p.poll() is None
        p.send_signal(sig)
        try:
            _, err = p.communicate(timeout=60)
        except subprocess.TimeoutExpired:
            p.kill()
            _, err = p.communicate()
        t.check(running, f"{sig.name}: the report still ran when the signal came")
        t.equal(p.returncode, 1, f"{sig.name}: exit 1")
        t.equal(os.listdir(out_dir), [], f"{sig.name}: nothing left in the output folder")
        t.check(b"interrupted" in err, f"{sig.name}: says so: {err!r}")
    return t.finish("report_test")


if __name__ == "__main__":
    sys.exit(main())
