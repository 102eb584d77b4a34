#!/usr/bin/python3
"""An SDS archive grown over several exports: the recordings of a station that share a day are
merged into its day files.

Usage: sds_archive_test.py --k7 "CMD" --k7synth PATH --msview PATH --schema XSD --work DIR

A survey of five recordings of three stations over two days (P1, P2 and P3 of station 101 on the
first day, P2 starting inside P1; Q1 of 102 across midnight, Q2 of 102 on the second day; R1 of
103 on the second day), exported into one archive in two runs (P1, P2, Q1, R1, then P3 and Q2,
which add records to days of the first run), then Q2 exported again with --overwrite after its
band files changed. After each run every day file is read twice, through libmseed (msview) and
through this test's own reader of the fixed header, the blockettes and the Steim-2 frames, which
must agree record by record, and
- the day files are exactly those of the recordings' streams and days, each holding exactly the
  union of the samples of the recordings exported into it (by the band files' words), every
  record on its stream's grid, records in time order;
- every record is one that the recording's export alone writes, byte for byte: records are kept
  as written, never re-encoded, and a run keeps every record already there;
- where P2 overlaps P1 the export says so, one line per stream, naming both and the times of the
  first and last shared samples, and keeps both;
- the network's StationXML at the archive's top, K7.xml, valid against the FDSN StationXML 1.2
  schema (where --schema names it), holds every station exported into the archive once, and each
  of its streams as one channel epoch from the first sample of the station's recordings to the
  last (one configuration each);
- the same bytes and lines with --jobs 1 and --jobs 15;
- a recording already in the archive (P1 again under another name, with no StationXML of its own
  there) is refused in one line and nothing changes; with --overwrite (Q2 with new samples) its
  own records are replaced and no other record changes;
- (natively) an export killed while it writes the day files of a second recording of a day
  leaves the day file of the first as it was, and the killed run's temporary name beside it.
"""
import argparse
import collections
import datetime
import os
import re
import shutil
import signal
import sqlite3
import struct
import subprocess
import sys
import time
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from k7_test_lib import Failures, Work, band_records, count, schema_check  # noqa: E402

RATES = {1: 15, 2: 150, 3: 2400, 4: 24000, 5: 192000}
BAND_CODE = {1: "B", 2: "H", 3: "F", 4: "J", 5: "J"}
CHANNELS = ("Q1", "Q2")
EPOCH = datetime.datetime(1970, 1, 1, tzinfo=datetime.timezone.utc)
STATIONS = ("station,latitude,longitude,elevation\n101,45,-120,1500\n102,45.1,-120,1400\n"
            "103,45.2,-120,1300\n")
SDS = ["--to", "mseed", "--layout", "sds", "--network", "K7"]

# name, station, start, records (of 1 s in every band), content
SURVEY = [
    ("P1", 101, "2019-05-12 10:30:00", 4, "random:1"),
    ("P2", 101, "2019-05-12 10:30:02", 3, "random:2"),  # inside P1 from its third second
    ("Q1", 102, "2019-05-12 23:59:58", 5, "random:3"),  # across midnight
    ("R1", 103, "2019-05-13 06:00:00", 2, "random:4"),
    ("P3", 101, "2019-05-12 14:00:00", 3, "random:5"),  # the first day of P1 and P2
    ("Q2", 102, "2019-05-13 08:00:00", 2, "random:6"),  # the second day of Q1
]
FIRST_RUN = ["P1", "P2", "Q1", "R1"]
SECOND_RUN = ["P3", "Q2"]


def seconds_of(text):
    return int(datetime.datetime.strptime(text, "%Y-%m-%d %H:%M:%S").replace(
        tzinfo=datetime.timezone.utc).timestamp())


def time_text(us):
    """k7's text of a time in microseconds: "2019-05-12 10:30:02.933333 UTC"."""
    t = EPOCH + datetime.timedelta(seconds=us // 1_000_000)
    fraction = f"{us % 1_000_000:06d}".rstrip("0")
    return t.strftime("%Y-%m-%d %H:%M:%S") + ("." + fraction if fraction else "") + " UTC"


def sample_us(index, rate):
    """The time of sample `index` (counted from 1970 at `rate`), rounded half up to the µs."""
    second, n = divmod(index, rate)
    return second * 1_000_000 + (2 * n * 1_000_000 + rate) // (2 * rate)


# ---- this test's own reader of miniSEED 2 with Steim-2 frames ----

def steim2(frames, count_wanted):
    """The samples of Steim-2 frames (64 bytes each, big-endian)."""
    diffs = []
    x0 = xn = None
    for f in range(len(frames) // 64):
        words = struct.unpack_from(">16I", frames, 64 * f)
        nibbles = words[0]
        for i in range(1, 16):
            c = (nibbles >> (30 - 2 * i)) & 3
            w = words[i]
            if f == 0 and i in (1, 2):
                value = w - (1 << 32) if w & 0x80000000 else w
                if i == 1:
                    x0 = value
                else:
                    xn = value
                continue
            if c == 0:
                continue
            if c == 1:
                widths = [8] * 4
            else:
                d = w >> 30
                widths = {(2, 1): [30], (2, 2): [15] * 2, (2, 3): [10] * 3,
                          (3, 0): [6] * 5, (3, 1): [5] * 6, (3, 2): [4] * 7}[(c, d)]
            n = len(widths)
            bits = widths[0]
            for k in range(n):
                v = (w >> (bits * (n - 1 - k))) & ((1 << bits) - 1)
                diffs.append(v - (1 << bits) if v & (1 << (bits - 1)) else v)
    samples = [x0]
    for d in diffs[1:count_wanted]:
        samples.append(samples[-1] + d)
    assert samples[-1] == xn, "the last sample is the reverse integration constant"
    return samples


def own_records(path):
    """[(stream, start µs, rate, samples, bytes)] of a file of 4096-byte records."""
    with open(path, "rb") as f:
        data = f.read()
    out = []
    for at in range(0, len(data), 4096):
        r = data[at:at + 4096]
        station, location, channel, network = (r[8:13], r[13:15], r[15:18], r[18:20])
        year, doy, hh, mm, ss, _, tenths = struct.unpack_from(">HHBBBBH", r, 20)
        n, factor, multiplier = struct.unpack_from(">Hhh", r, 30)
        data_at, blockette = struct.unpack_from(">HH", r, 44)
        micro = 0
        encoding = None
        while blockette:
            kind, following = struct.unpack_from(">HH", r, blockette)
            if kind == 1000:
                encoding = r[blockette + 4]
            elif kind == 1001:
                micro = struct.unpack_from(">b", r, blockette + 5)[0]
            blockette = following
        assert encoding == 11, f"{path}: Steim-2 in every record"
        rate = factor * multiplier if factor > 0 and multiplier > 0 else \
            factor / -multiplier if factor > 0 else -multiplier / -factor if multiplier > 0 else 0
        day = datetime.datetime(year, 1, 1, tzinfo=datetime.timezone.utc) + datetime.timedelta(
            days=doy - 1, hours=hh, minutes=mm, seconds=ss)
        start = int((day - EPOCH).total_seconds()) * 1_000_000 + tenths * 100 + micro
        stream = ".".join(x.decode().strip() for x in (network, station, location, channel))
        out.append((stream, start, rate, steim2(r[data_at:], n), r))
    return out


def msview_records(msview, path):
    """[(stream, start µs, samples)] as libmseed reads them (msview -p -D)."""
    text = subprocess.run([msview, "-p", "-D", path], capture_output=True, text=True,
                          check=True).stdout
    heads = list(re.finditer(r"^(\S+), \d{6}, D\n\s+start time: (\d+),(\d+),(\d+):(\d+):(\d+)"
                             r"\.(\d{6})\n\s+number of samples: (\d+)", text, re.M))
    out = []
    for i, m in enumerate(heads):
        stream, year, doy, hh, mm, ss, us, n = m.groups()
        day = datetime.datetime(int(year), 1, 1, tzinfo=datetime.timezone.utc) + datetime.timedelta(
            days=int(doy) - 1, hours=int(hh), minutes=int(mm), seconds=int(ss))
        start = int((day - EPOCH).total_seconds()) * 1_000_000 + int(us)
        end = heads[i + 1].start() if i + 1 < len(heads) else len(text)
        body = text[m.end():end].split("\n", )
        numbers = [int(v) for line in body if re.fullmatch(r"[\s\d-]+", line) and line.strip()
                   for v in line.split()]
        out.append((stream.replace("_", "."), start, numbers[-int(n):] if int(n) else []))
    return out


# ---- what the archive must hold ----

def expected_samples(folder, names, survey):
    """{(stream, day): Counter of (sample index, count)} of the recordings' band files."""
    want = collections.defaultdict(collections.Counter)
    for name in names:
        _, station, start, _, _ = survey[name]
        for band, rate in RATES.items():
            words = [w for _, ws in band_records(os.path.join(folder, f"{name}.RTS{6 - band}"))
                     for w in ws]
            for c, code in enumerate(CHANNELS):
                stream = f"K7.{station}.0{band}.{BAND_CODE[band]}{code}"
                first = seconds_of(start) * rate
                for n, word in enumerate(words[c::len(CHANNELS)]):
                    index = first + n
                    want[(stream, index // (86400 * rate))][(index, count(word))] += 1
    return want


def day_file_name(stream, day):
    net, sta, loc, chan = stream.split(".")
    date = EPOCH + datetime.timedelta(days=day)
    year, doy = date.year, date.timetuple().tm_yday
    return f"{year}/{net}/{sta}/{chan}.D/{stream}.D.{year}.{doy:03d}"


def tree(top):
    found = {}
    for root, _, files in os.walk(top):
        for f in files:
            path = os.path.join(root, f)
            with open(path, "rb") as fh:
                found[os.path.relpath(path, top).replace(os.sep, "/")] = fh.read()
    return found


def alone_records(w, folder, name, placed):
    """The records the recording's export alone writes into an empty archive, as a Counter."""
    out = os.path.join(folder, "alone-" + name)
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    status, _, err = w.run(folder, ["export", f"{name}.mtb", "--out", "alone-" + name] + SDS + placed)
    assert status == 0, err
    found = collections.Counter()
    for path, data in tree(out).items():
        if not path.endswith(".xml"):
            found.update(data[i:i + 4096] for i in range(0, len(data), 4096))
    return found


def check_archive(t, w, label, archive, folder, exported, survey, record_sets):
    """Every day file against the band files of the recordings exported into it, through libmseed
    and through the test's own reader."""
    want = expected_samples(folder, exported, survey)
    files = {p: d for p, d in tree(archive).items() if not p.endswith(".xml")}
    t.equal(sorted(files), sorted(day_file_name(s, d) for s, d in want),
            f"{label}: the day files of the recordings' streams and days, no other")
    kept = collections.Counter()
    for stream, day in want:
        path = os.path.join(archive, day_file_name(stream, day))
        if not os.path.exists(path):
            continue
        mine = own_records(path)
        theirs = msview_records(w.msview, path)
        t.equal([(s, st, v) for s, st, _, v, _ in mine], theirs,
                f"{label}, {stream} day {day}: libmseed and the test's reader agree")
        rate = RATES[int(stream.split(".")[2])]
        got = collections.Counter()
        on_grid = True
        for s, start, r, samples, _ in mine:
            first = round(start * rate / 1_000_000)
            on_grid &= s == stream and r == rate and sample_us(first, rate) == start
            got.update((first + n, v) for n, v in enumerate(samples))
        t.check(on_grid, f"{label}, {stream} day {day}: every record of its stream and rate, "
                         "starting at its first sample's time")
        t.check(got == want[(stream, day)], f"{label}, {stream} day {day}: exactly the union of "
                                            f"its recordings' samples ({sum(got.values())} of "
                                            f"{sum(want[(stream, day)].values())})")
        starts = [start for _, start, _, _, _ in mine]
        t.check(starts == sorted(starts), f"{label}, {stream} day {day}: records in time order")
        kept.update(r for _, _, _, _, r in mine)
    union = collections.Counter()
    for name in exported:
        union.update(record_sets[name])
    t.check(kept == union, f"{label}: every record is one its recording's export alone writes, "
                           "byte for byte")
    check_network_document(t, w, label, archive, folder, exported, survey)


def date_ns(text):
    """A StationXML date (YYYY-MM-DDThh:mm:ss[.fraction]Z) in nanoseconds since 1970."""
    whole, _, fraction = text.rstrip("Z").partition(".")
    moment = datetime.datetime.strptime(whole, "%Y-%m-%dT%H:%M:%S").replace(
        tzinfo=datetime.timezone.utc)
    return int((moment - EPOCH).total_seconds()) * 10**9 + int((fraction + "000000000")[:9])


def check_network_document(t, w, label, archive, folder, exported, survey):
    """K7.xml: each station of the exported recordings once, each of its streams one epoch from
    the first sample of the station's recordings to the last, by the band files."""
    path = os.path.join(archive, "K7.xml")
    if not os.path.exists(path):
        t.check(False, f"{label}: K7.xml at the archive's top")
        return
    schema_check(t, w.schema, path, label)
    want = collections.defaultdict(dict)  # station: {(location, channel): (first, last) in ns}
    for name in exported:
        _, station, start, _, _ = survey[name]
        for band, rate in RATES.items():
            scans = sum(len(ws) for _, ws in band_records(
                os.path.join(folder, f"{name}.RTS{6 - band}"))) // len(CHANNELS)
            first = seconds_of(start) * 10**9
            last = first + (scans - 1) * 10**9 // rate
            for code in CHANNELS:
                key = (f"0{band}", BAND_CODE[band] + code)
                a, b = want[str(station)].get(key, (first, last))
                want[str(station)][key] = (min(a, first), max(b, last))
    ns = "{http://www.fdsn.org/xml/station/1}"
    got = collections.defaultdict(dict)
    stations = []
    for sta in ET.parse(path).getroot().iter(ns + "Station"):
        stations.append(sta.get("code"))
        for c in sta.findall(ns + "Channel"):
            key = (c.get("locationCode"), c.get("code"))
            t.check(key not in got[sta.get("code")],
                    f"{label}: K7.xml, station {sta.get('code')} {key}: one epoch")
            got[sta.get("code")][key] = (date_ns(c.get("startDate")), date_ns(c.get("endDate")))
    t.equal(sorted(stations), sorted(want), f"{label}: K7.xml holds every station once")
    for station, streams in want.items():
        near = sorted(got[station]) == sorted(streams) and all(
            abs(got[station][k][0] - v[0]) <= 1 and abs(got[station][k][1] - v[1]) <= 1
            for k, v in streams.items())
        t.check(near, f"{label}: K7.xml, station {station}: every stream's epoch from the first "
                      f"to the last sample of its recordings ({dict(got[station])} against "
                      f"{streams})")


def overlap_lines(folder, survey, later, earlier):
    """The notes of `later` overlapping `earlier`: per stream the first and last shared sample."""
    lines = []
    _, _, start_a, records_a, _ = survey[earlier]
    _, station, start_b, records_b, _ = survey[later]
    for band, rate in RATES.items():
        scans = sum(h["scans"] for h, _ in band_records(os.path.join(folder, f"{later}.RTS{6 - band}")))
        scans_a = sum(h["scans"] for h, _ in band_records(os.path.join(folder, f"{earlier}.RTS{6 - band}")))
        first = max(seconds_of(start_a) * rate, seconds_of(start_b) * rate)
        last = min(seconds_of(start_a) * rate + scans_a, seconds_of(start_b) * rate + scans) - 1
        if first > last:
            continue
        for code in CHANNELS:
            lines.append(f"k7: {later}.mtb: overlaps {earlier}.mtb in K7.{station}.0{band}."
                         f"{BAND_CODE[band]}{code} from {time_text(sample_us(first, rate))} to "
                         f"{time_text(sample_us(last, rate))}; both kept, every record at its time\n")
    return lines


def make_survey(w, folder, survey):
    for name, station, start, records, content in survey.values():
        w.sh(folder, f"$K7SYNTH --out . --name {name} --channels 2 --records {records} "
                     f"--start '{start}' --content {content} >/dev/null")
        db = sqlite3.connect(os.path.join(folder, f"{name}.mtb"))
        with db:
            db.execute("UPDATE stationInfo SET station = ?", (station,))
        db.close()


def check_growing_archive(t, w):
    folder = w.folder("survey")
    survey = {s[0]: s for s in SURVEY}
    make_survey(w, folder, survey)
    stations = os.path.join(w.root, "stations.csv")
    with open(stations, "w", encoding="ascii") as f:
        f.write(STATIONS)
    placed = ["--stations", stations]
    records = {name: alone_records(w, folder, name, placed) for name in survey}

    runs = {}
    for jobs in ("1", "15"):
        name = f"archive-{jobs}"
        archive = os.path.join(folder, name)
        os.makedirs(archive)
        said = []
        for names in (FIRST_RUN, SECOND_RUN):
            status, out, err = w.run(folder, ["export"] + [f"{n}.mtb" for n in names] +
                                     ["--out", name, "--jobs", jobs] + SDS + placed)
            said.append((status, out.replace(name, "OUT"), err.replace(name, "OUT")))
            if names is FIRST_RUN:
                check_archive(t, w, f"--jobs {jobs}, first run", archive, folder, FIRST_RUN,
                              survey, records)
        runs[jobs] = (said, tree(archive))
    said, first_tree = runs["1"]
    (status1, out1, err1), (status2, out2, err2) = said
    t.equal((status1, err1), (0, "".join(overlap_lines(folder, survey, "P2", "P1"))),
            "first run: exit 0, one note per stream where P2 overlaps P1")
    t.check(all(f"{n}.mtb: exported whole\n" in out1 for n in FIRST_RUN),
            f"first run: every recording exported ({out1!r})")
    t.equal((status2, err2), (0, ""), "second run: exit 0, no note (nothing overlaps)")
    archive = os.path.join(folder, "archive-1")
    check_archive(t, w, "second run", archive, folder, FIRST_RUN + SECOND_RUN, survey, records)
    t.check(runs["15"] == runs["1"], "--jobs 15: the bytes, lines and exit statuses of --jobs 1")

    # A recording already in the archive: P1's files under another name (its StationXML is not
    # there, so nothing but its day files tells).
    for f in os.listdir(folder):
        if f.startswith("P1."):
            shutil.copy(os.path.join(folder, f), os.path.join(folder, "X1" + f[2:]))
    before = tree(archive)
    status, out, err = w.run(folder, ["export", "X1.mtb", "--out", "archive-1"] + SDS + placed)
    shown = "archive-1/" + day_file_name("K7.101.01.BQ1", 18028)
    shown = shown.replace("/", "\\") if w.wine else shown  # with the system's separators
    p1_last = sample_us(seconds_of(survey["P1"][2]) * 15 + 4 * 15 - 1, 15)
    t.equal((status, out, err), (1, "", f"k7: X1.mtb: already in the archive: its day file {shown} "
                                        f"holds its records (K7.101.01.BQ1 from "
                                        f"{time_text(seconds_of(survey['P1'][2]) * 1_000_000)} to "
                                        f"{time_text(p1_last)}); --overwrite replaces them, "
                                        "nothing kept\n"),
            "a recording already in the archive: refused in one line")
    t.equal(tree(archive), before, "a recording already in the archive: nothing changed")

    # --overwrite: Q2's band files changed since; its records are replaced, no other record.
    w.sh(folder, "rm Q2.* && $K7SYNTH --out . --name Q2 --channels 2 --records 2 "
                 f"--start '{survey['Q2'][2]}' --content random:9 >/dev/null")
    db = sqlite3.connect(os.path.join(folder, "Q2.mtb"))
    with db:
        db.execute("UPDATE stationInfo SET station = 102")
    db.close()
    old_q2 = records["Q2"]
    records["Q2"] = alone_records(w, folder, "Q2", placed)
    t.check(not (old_q2 & records["Q2"]), "--overwrite: Q2's new records are other records")
    status, out, err = w.run(folder, ["export", "Q2.mtb", "--out", "archive-1", "--overwrite"] + SDS +
                             placed)
    t.equal((status, err), (0, ""), "--overwrite of Q2: exit 0")
    check_archive(t, w, "--overwrite of Q2", archive, folder, FIRST_RUN + SECOND_RUN, survey, records)
    after = tree(archive)
    t.check(all(after[p] == before[p] for p in before
                if p not in ("Q2.xml", "K7.xml") and (".102." not in p or "2019.133" not in p)),
            "--overwrite of Q2: every file of another day or station as it was, byte for byte")
    return folder, survey, placed


def writing_beside(day_file):
    folder = os.path.dirname(day_file)
    return any(f.startswith(".k7-") and f.endswith(".part") for f in os.listdir(folder))


def check_interrupted(t, w, folder, placed):
    """A run killed while it writes the day files of a second recording of a day: the day file
    there stays whole."""
    if w.wine:
        return
    d = w.folder("killed")
    w.sh(d, "$K7SYNTH --out . --name L1 --channels 2 --records 3 >/dev/null && "
            "$K7SYNTH --out . --name L2 --channels 4 --scans 2400 --size-mb 200 "
            "--start '2019-05-12 12:00:00' >/dev/null && mkdir out")
    status, _, err = w.run(d, ["export", "L1.mtb", "--out", "out"] + SDS + placed)
    t.equal(status, 0, f"killed: L1 exported ({err!r})")
    day_file = os.path.join(d, "out", day_file_name("K7.101.03.FQ1", 18028))
    with open(day_file, "rb") as f:
        before = f.read()
    p = subprocess.Popen(w.k7 + ["export", "L2.mtb", "--out", "out", "--jobs", "1"] + SDS + placed,
                         cwd=d, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    deadline = time.time() + 60
    while time.time() < deadline and p.poll() is None and not writing_beside(day_file):
        time.sleep(0.001)
    seen = writing_beside(day_file)
    p.send_signal(signal.SIGKILL)
    p.wait()
    t.check(seen, "killed: the run was writing beside the day file when killed")
    with open(day_file, "rb") as f:
        t.check(f.read() == before, "killed: the day file there stays whole, as it was")
    t.check(writing_beside(day_file), "killed: the killed run's temporary name is left beside it")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--k7", required=True)
    ap.add_argument("--k7synth", required=True)
    ap.add_argument("--msview", required=True)
    ap.add_argument("--schema", required=True)
    ap.add_argument("--work", required=True)
    args = ap.parse_args()
    w = Work(args.k7, args.k7synth, args.work)
    w.msview, w.schema = args.msview, args.schema
    t = Failures()
    folder, _, placed = check_growing_archive(t, w)
    check_interrupted(t, w, folder, placed)
    return t.finish("k7 SDS archive")


if __name__ == "__main__":
    sys.exit(main())
