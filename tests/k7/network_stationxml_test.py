#!/usr/bin/python3
"""k7 export's StationXML of the network (NET.xml), as a data centre takes it.

Usage: network_stationxml_test.py --k7 "CMD" --k7synth PATH --schema XSD --work DIR

A survey of three stations in two parts, each recording on a day of its own:
  part 1: A1 and A2 (station 101, 4 channels, on the 12th and 13th), B1 (102, the 12th);
  part 2: A3 (101, 2 channels, the 14th), B0 and B2 (102, the 11th and the 14th), C1 (103, the
  11th),
and two station tables: the second moves station 102, so that B0 and B2, one after the other
in the second run, are two epochs apart from each other, B1 of the first run between them in
time.

- SDS, two runs into one archive (part 1 with the first table, then part 2 with the second):
  K7.xml holds every station once, its position and site those of its latest recording, and
  every channel with its epochs, each startDate and endDate exactly its first and last sample
  (computed here from the band files: start + (scans - 1) / rate, to the nanosecond) and each
  recording's span in its DataAvailability: 101's Ex and Ey one epoch from A1 to A3, its Hx and
  Hy one from A1 to A2; 102 three epochs per channel (B0, B1, B2: moved, moved back); 103 one.
  Valid against the FDSN StationXML 1.2 schema.
- Exporting either part again (--overwrite, for the day files and the recordings' StationXML)
  gives the same bytes; the recordings' own StationXML documents stay at the archive's top.
- The same K7.xml with --jobs 1 and --jobs 15.
- Flat with --stationxml network: the same document as the SDS run of the same recordings,
  beside the recordings' documents; one that is there is an existing output (refused without
  --overwrite, replaced with it, not merged).
- A line name and a site name that are not valid text: K7.xml holds them made valid and says so
  in a line of its own.
- Refusals, exit 2 and one line, nothing written: an archive's K7.xml that k7 cannot read (not
  XML, another network, a document without its dates, a folder or a FIFO in its place), a
  recording whose own StationXML would be K7.xml, --stationxml network with CSV.

Exits 77 (skipped) where the schema is not there.
"""
import argparse
import os
import shutil
import sqlite3
import sys
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from k7_test_lib import Failures, Work, band_records, schema_check, write_stations  # noqa: E402

SKIP = 77
NS = "{http://www.fdsn.org/xml/station/1}"
RATES = {1: 15, 2: 150, 3: 2400, 4: 24000, 5: 192000}
BAND_CODE = {1: "B", 2: "H", 3: "F", 4: "J", 5: "J"}
DIGIT = {1: 5, 2: 4, 3: 3, 4: 2, 5: 1}  # band -> the RTS file's digit

# (name, part, station, start, records, channels)
SURVEY = [
    ("A1", 1, 101, "2019-05-12 10:30:00", 3, 4),
    ("A2", 1, 101, "2019-05-13 10:30:00", 4, 4),
    ("B1", 1, 102, "2019-05-12 12:00:00", 2, 4),
    ("A3", 2, 101, "2019-05-14 09:00:00", 3, 2),
    ("B0", 2, 102, "2019-05-11 06:00:00", 2, 4),
    ("B2", 2, 102, "2019-05-14 11:00:00", 2, 4),
    ("C1", 2, 103, "2019-05-11 08:00:00", 2, 4),
]
TABLE_1 = ("station,latitude,longitude,elevation,site\n"
           "101,35.5,139.25,120,North ridge\n102,35.6,139.3,80,\n103,-33.5,151.25,10,\n")
# Station 102 moved for part 2.
TABLE_2 = ("station,latitude,longitude,elevation,site\n"
           "101,35.5,139.25,120,North ridge\n102,35.75,139.5,95,Valley\n103,-33.5,151.25,10,\n")
POSITION = {  # (table, station): latitude, longitude, elevation, site name
    (1, 101): ("35.5", "139.25", "120", "North ridge"),
    (1, 102): ("35.6", "139.3", "80", "line L12, station 102"),
    (1, 103): ("-33.5", "151.25", "10", "line L12, station 103"),
    (2, 101): ("35.5", "139.25", "120", "North ridge"),
    (2, 102): ("35.75", "139.5", "95", "Valley"),
    (2, 103): ("-33.5", "151.25", "10", "line L12, station 103"),
}


def epoch_seconds(text):
    """Seconds since 1970 of "YYYY-MM-DD HH:MM:SS" (UTC)."""
    import calendar
    import time
    return calendar.timegm(time.strptime(text, "%Y-%m-%d %H:%M:%S"))


def iso(nanos):
    """A time in nanoseconds as StationXML holds it: no decimals on a whole second, else the
    nanoseconds with their trailing zeros left out."""
    import time
    seconds, rest = divmod(nanos, 10 ** 9)
    whole = time.strftime("%Y-%m-%dT%H:%M:%S", time.gmtime(seconds))
    return whole + ("." + f"{rest:09d}".rstrip("0") if rest else "") + "Z"


def band_span(folder, name, start, band):
    """The first and last sample of the band (one segment from the recording's start), in
    nanoseconds: start + (scans - 1) / rate, rounded to the nearest nanosecond."""
    scans = sum(h["scans"] for h, _ in band_records(os.path.join(folder, f"{name}.RTS{DIGIT[band]}")))
    rate = RATES[band]
    n = scans - 1
    last = (epoch_seconds(start) + n // rate) * 10 ** 9 + (2 * (n % rate) * 10 ** 9 + rate) // (2 * rate)
    return epoch_seconds(start) * 10 ** 9, last


def channel_codes(band, channels):
    return [BAND_CODE[band] + c for c in ("Q1", "Q2", "F1", "F2")[:channels]]


def make_survey(w):
    s = w.folder("survey")
    for part in (1, 2):
        os.makedirs(os.path.join(s, f"part{part}"))
    for name, part, station, start, records, channels in SURVEY:
        folder = os.path.join(s, f"part{part}")
        w.sh(folder, f"$K7SYNTH --out . --name {name} --records {records} --channels {channels} "
                     f"--start '{start}' >/dev/null")
        with sqlite3.connect(os.path.join(folder, name + ".mtb")) as db:
            db.execute("UPDATE stationInfo SET station = ?", (station,))
        db.close()
    write_stations(os.path.join(s, "table1.csv"), TABLE_1)
    write_stations(os.path.join(s, "table2.csv"), TABLE_2)
    return s


def expected(s, parts):
    """The stations of K7.xml after the parts' runs (each with its own table), in order: code ->
    (position, [(location, code, start, end, position)])."""
    spans = {}  # (station, location, code) -> [(start, end, position)] in time order
    heads = {}  # station -> (last sample, position)
    for name, part, station, start, _, channels in SURVEY:
        if part not in parts:
            continue
        position = POSITION[(part, station)]
        for band in range(1, 6):
            first, last = band_span(os.path.join(s, f"part{part}"), name, start, band)
            heads[station] = max(heads.get(station, (0, None)), (last, position))
            for code in channel_codes(band, channels):
                spans.setdefault((station, f"0{band}", code), []).append((first, last, position))
    stations = {}
    for (station, location, code), items in sorted(spans.items()):
        epochs = []
        for first, last, position in sorted(items):
            if epochs and epochs[-1][4] == position:  # the same configuration: one epoch
                epochs[-1] = epochs[-1][:3] + (max(epochs[-1][3], last), position,
                                               epochs[-1][5] + [(first, last)])
            else:
                epochs.append((location, code, first, last, position, [(first, last)]))
        stations.setdefault(str(station), (heads[station][1], []))[1].extend(epochs)
    return dict(sorted(stations.items(), key=lambda kv: int(kv[0])))


def text(node, path):
    for part in path.split("/"):
        node = node.find(NS + part)
    return None if node is None else node.text


def check_document(t, xml, want, schema, label):
    """K7.xml against `want`, as a whole: the network, each station once with its dates and
    position, each channel epoch with its dates and position, in order."""
    if not os.path.exists(xml):
        t.check(False, f"{label}: {xml} written")
        return
    schema_check(t, schema, xml, label)
    root = ET.parse(xml).getroot()
    networks = root.findall(NS + "Network")
    t.equal([n.get("code") for n in networks], ["K7"], f"{label}: one network K7")
    got = {}
    for sta in networks[0].findall(NS + "Station"):
        chans = [(c.get("locationCode"), c.get("code"), c.get("startDate"), c.get("endDate"),
                  tuple(text(c, e) for e in ("Latitude", "Longitude", "Elevation")),
                  [(x.get("start"), x.get("end")) for x in c.findall(NS + "DataAvailability/" + NS + "Extent")],
                  [(x.get("start"), x.get("end"), x.get("numberSegments"))
                   for x in c.findall(NS + "DataAvailability/" + NS + "Span")])
                 for c in sta.findall(NS + "Channel")]
        head = (text(sta, "Latitude"), text(sta, "Longitude"), text(sta, "Elevation"),
                text(sta, "Site/Name"))
        t.check(sta.get("code") not in got, f"{label}: station {sta.get('code')} once")
        got[sta.get("code")] = (sta.get("startDate"), sta.get("endDate"), head, chans)
    wanted = {}
    for code, (position, epochs) in want.items():
        chans = [(loc, ch, iso(a), iso(b), position[:3], [(iso(a), iso(b))],
                  [(iso(x), iso(y), "1") for x, y in spans])
                 for loc, ch, a, b, position, spans in epochs]
        wanted[code] = (iso(min(e[2] for e in epochs)), iso(max(e[3] for e in epochs)), position,
                        chans)
    t.equal(list(got), list(wanted), f"{label}: the stations in order")
    for code in wanted:
        if code in got:
            t.equal(got[code], wanted[code], f"{label}: station {code}")
    ends = [e for _, (_, epochs) in want.items() for e in epochs]
    t.equal((networks[0].get("startDate"), networks[0].get("endDate")),
            (iso(min(e[2] for e in ends)), iso(max(e[3] for e in ends))), f"{label}: network dates")


def read(path):
    with open(path, "rb") as f:
        return f.read()


def listing(root):
    return sorted(os.path.relpath(os.path.join(d, f), root) for d, _, fs in os.walk(root) for f in fs)


def run_ok(t, w, cwd, args, label):
    status, out, err = w.run(cwd, args)
    t.equal((status, err), (0, ""), f"{label}: exit 0, nothing on standard error ({out[-300:]!r})")
    return out


def check_sds(t, w, s, schema):
    sep = "\\" if w.wine else "/"
    k7xml = os.path.join(s, "archive", "K7.xml")
    os.makedirs(os.path.join(s, "archive"))
    base = ["--to", "mseed", "--layout", "sds", "--network", "K7", "--out", "archive"]
    out = run_ok(t, w, s, ["export", "part1", "--stations", "table1.csv"] + base, "sds part 1")
    t.check(out.endswith(f"wrote archive{sep}K7.xml (network K7: 2 stations, 40 channel epochs)\n"),
            f"sds part 1: the last line names K7.xml: {out[-200:]!r}")
    check_document(t, k7xml, expected(s, {1}), schema, "sds part 1")
    first = read(k7xml)
    out = run_ok(t, w, s, ["export", "part2", "--stations", "table2.csv"] + base, "sds part 2")
    t.check(out.endswith(f"wrote archive{sep}K7.xml (network K7: 3 stations, 100 channel epochs)\n"),
            f"sds part 2: K7.xml of three stations: {out[-200:]!r}")
    want = expected(s, {1, 2})
    check_document(t, k7xml, want, schema, "sds parts 1 and 2")
    t.equal(sorted(f for f in os.listdir(os.path.join(s, "archive")) if f.endswith(".xml")),
            ["A1.xml", "A2.xml", "A3.xml", "B0.xml", "B1.xml", "B2.xml", "C1.xml", "K7.xml"],
            "sds: the recordings' StationXML documents beside K7.xml")
    both = read(k7xml)
    t.check(first != both, "sds: the second run changed K7.xml")
    # Either part again: the same bytes.
    for part, table in (("part2", "table2.csv"), ("part1", "table1.csv")):
        run_ok(t, w, s, ["export", part, "--stations", table, "--overwrite"] + base,
               f"sds {part} again")
        t.check(read(k7xml) == both, f"sds: {part} exported again gives the same K7.xml")

    # The same document whatever the number of workers.
    for jobs in ("1", "15"):
        archive = f"archive-jobs{jobs}"
        os.makedirs(os.path.join(s, archive))
        for part, table in (("part1", "table1.csv"), ("part2", "table2.csv")):
            run_ok(t, w, s, ["export", part, "--stations", table, "--jobs", jobs] + base[:-1] +
                   [archive], f"sds --jobs {jobs} {part}")
        t.check(read(os.path.join(s, archive, "K7.xml")) == both,
                f"sds --jobs {jobs}: the same K7.xml")
    return first, both


def check_flat(t, w, s, schema, sds_first):
    sep = "\\" if w.wine else "/"
    flat = os.path.join(s, "flat")
    os.makedirs(flat)
    base = ["--to", "mseed", "--network", "K7", "--out", "flat", "--stationxml", "network"]
    out = run_ok(t, w, s, ["export", "part1", "--stations", "table1.csv"] + base, "flat")
    t.check(out.endswith(f"wrote flat{sep}K7.xml (network K7: 2 stations, 40 channel epochs)\n"),
            f"flat: the last line names K7.xml: {out[-200:]!r}")
    check_document(t, os.path.join(flat, "K7.xml"), expected(s, {1}), schema, "flat")
    t.check(read(os.path.join(flat, "K7.xml")) == sds_first,
            "flat: the same K7.xml as the SDS run of the same recordings")
    t.equal(sorted(f for f in os.listdir(flat) if f.endswith(".xml")),
            ["A1.xml", "A2.xml", "B1.xml", "K7.xml"], "flat: the recordings' documents stay")
    # Without --stationxml network: no K7.xml.
    plain = os.path.join(s, "flat-plain")
    os.makedirs(plain)
    run_ok(t, w, s, ["export", "part1", "--stations", "table1.csv", "--to", "mseed",
                     "--network", "K7", "--out", "flat-plain"], "flat without --stationxml")
    t.check(not os.path.exists(os.path.join(plain, "K7.xml")), "flat by default: no K7.xml")

    # An existing K7.xml is an existing output: refused without --overwrite, replaced with it.
    again = os.path.join(s, "flat-again")
    os.makedirs(again)
    shutil.copy(os.path.join(flat, "K7.xml"), again)
    args = ["export", "part2", "--stations", "table2.csv"] + base[:-3] + ["flat-again"] + base[-2:]
    status, out, err = w.run(s, args)
    t.equal((status, out, err), (2, "", f"k7: flat-again{sep}K7.xml: exists; --overwrite replaces it\n"),
            "flat: an existing K7.xml refused")
    t.equal(listing(again), ["K7.xml"], "flat: refused, nothing written")
    run_ok(t, w, s, args + ["--overwrite"], "flat --overwrite")
    check_document(t, os.path.join(again, "K7.xml"), expected(s, {2}), schema,
                   "flat --overwrite: the run's stations alone")


def check_refusals(t, w, s, good):
    sep = "\\" if w.wine else "/"
    r = w.folder("refused")
    w.sh(r, "mkdir part && $K7SYNTH --out part --name S01 --records 2 >/dev/null && "
            "$K7SYNTH --out . --name K7 --records 2 >/dev/null")
    write_stations(os.path.join(r, "stations.csv"), "station,latitude,longitude,elevation\n1203,1,2,3\n")
    whole = good.decode()
    no_dates = whole.replace(' startDate="2019-05-12T12:00:00Z"', "", 1)
    at = whole.index("<DataAvailability>")
    no_spans = whole[:at] + whole[whole.index("</DataAvailability>") + len("</DataAvailability>"):]
    cases = [  # (name, what K7.xml is, why)
        ("not XML", "an archive's notes\n", "not XML: No document element found at line 2"),
        ("cut short", whole[:len(whole) // 2], None),
        ("another network", whole.replace('<Network code="K7"', '<Network code="XX"'),
         "it holds network XX, not K7"),
        ("a station without its startDate", no_dates, "Station 102 has no startDate"),
        ("a channel without its spans", no_spans,
         "Channel BF1 (location 01) of station 101 has no DataAvailability Span: not as k7 "
         "writes it"),
        ("a date k7 does not write", whole.replace('endDate="2019-05-12T12:00:01.933333333Z"',
                                                   'endDate="2019-05-12"', 1),
         'Channel BF1 (location 01) of station 102: endDate "2019-05-12" is not a UTC time as k7 '
         'writes it'),
        ("a folder", None, "no such file, or not a regular file that can be read"),
    ]
    if not w.wine:
        cases.append(("a FIFO (never waited on)", "fifo",
                      "no such file, or not a regular file that can be read"))
    t.check(no_dates != whole, "refusals: the fixture of a station without its startDate")
    for name, content, why in cases:
        archive = os.path.join(r, "archive")
        shutil.rmtree(archive, ignore_errors=True)
        os.makedirs(archive)
        target = os.path.join(archive, "K7.xml")
        if content is None:
            os.makedirs(target)
        elif content == "fifo":
            os.mkfifo(target)
        else:
            with open(target, "w", encoding="utf-8") as f:
                f.write(content)
        before = listing(archive)
        status, out, err = w.run(r, ["export", "part", "--to", "mseed", "--layout", "sds",
                                     "--network", "K7", "--out", "archive",
                                     "--stations", "stations.csv"])
        head = (f"k7: archive{sep}K7.xml: not a network StationXML that k7 can merge the run's "
                "stations into (")
        tail = "); move it away to start the network's document anew\n"
        lines = err.splitlines()
        t.check(status == 2 and out == "" and len(lines) == 1 and err.startswith(head)
                and err.endswith(tail) and (why is None or err == head + why + tail),
                f"unreadable K7.xml, {name}: exit 2 and one line: {status}, {out!r}, {err!r}")
        t.equal(listing(archive), before, f"unreadable K7.xml, {name}: nothing written")
    for name, args, line in [
        ("a recording's StationXML named as the network's", ["K7.mtb", "--layout", "sds"],
         f"K7.mtb: its StationXML out{sep}K7.xml would be the network's StationXML of --network "
         "K7; export it apart or give another network code"),
        ("the same in the flat layout", ["K7.mtb", "--stationxml", "network"],
         f"K7.mtb: its StationXML out{sep}K7.xml would be the network's StationXML of --network "
         "K7; export it apart or give another network code"),
        ("--stationxml network with CSV", ["part", "--stationxml", "network", "--to", "csv"],
         "--stationxml network: StationXML describes miniSEED; use it with --to mseed"),
    ]:
        shutil.rmtree(os.path.join(r, "out"), ignore_errors=True)
        os.makedirs(os.path.join(r, "out"))
        to = [] if "--to" in args else ["--to", "mseed"]
        status, out, err = w.run(r, ["export"] + args + to + ["--network", "K7", "--out", "out",
                                                              "--stations", "stations.csv"])
        t.equal((status, out, err), (2, "", f"k7: {line}\n"), name)
        t.equal(os.listdir(os.path.join(r, "out")), [], f"{name}: nothing written")


def check_texts(t, w, schema):
    """A line name and a site name that are not valid text: K7.xml holds them made valid and says
    so in one line of its own, as the recording's document does."""
    sep = "\\" if w.wine else "/"
    v = w.folder("texts")
    w.sh(v, "$K7SYNTH --out . --name T1 --records 1 --channels 1 >/dev/null && mkdir out")
    with sqlite3.connect(os.path.join(v, "T1.mtb")) as db:
        db.execute("UPDATE stationInfo SET lineName = CAST(? AS TEXT), station = 101",
                   (b"L\xed\xa0\x80.",))
    db.close()
    with open(os.path.join(v, "stations.csv"), "wb") as f:
        f.write(b"station,latitude,longitude,elevation,site\n101,1,2,3,S\x01.\n")
    status, out, err = w.run(v, ["export", "T1.mtb", "--to", "mseed", "--out", "out", "--network",
                                 "K7", "--stations", "stations.csv", "--stationxml", "network"])
    said = ('U+FFFD in place of what is not valid text (bytes that are not UTF-8, control '
            'characters, noncharacters) in the line name of T1.mtb "L\\xed\\xa0\\x80." and the '
            'site name of stations.csv line 2 "S\\x01."')
    t.equal((status, err.splitlines()), (0, [f"k7: out{sep}T1.xml: {said}",
                                             f"k7: out{sep}K7.xml: {said}"]),
            "texts: one line for each document that holds them")
    xml = os.path.join(v, "out", "K7.xml")
    schema_check(t, schema, xml, "texts")
    sta = ET.parse(xml).getroot().find(NS + "Network").find(NS + "Station")
    t.equal((text(sta, "Description"), text(sta, "Site/Name")),
            ("Melvane K7 recording: line L\ufffd\ufffd\ufffd., station 101", "S\ufffd."),
            "texts: K7.xml holds them made valid")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--k7", required=True)
    ap.add_argument("--k7synth", required=True)
    ap.add_argument("--schema", required=True)
    ap.add_argument("--work", required=True)
    args = ap.parse_args()
    if not os.path.exists(args.schema):
        print(f"skipped: no schema ({args.schema} is not there)")
        return SKIP
    w = Work(args.k7, args.k7synth, args.work)
    t = Failures()
    s = make_survey(w)
    first, _ = check_sds(t, w, s, args.schema)
    check_flat(t, w, s, args.schema, first)
    check_refusals(t, w, s, first)
    check_texts(t, w, args.schema)
    return t.finish("k7 network StationXML")


if __name__ == "__main__":
    sys.exit(main())
