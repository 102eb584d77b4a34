#!/usr/bin/python3
"""k7 export: miniSEED read back by readers the project did not write, StationXML, CSV, parallel
runs, wrong arguments.

Usage: export_test.py --k7 "CMD" --k7synth PATH --msview PATH --schema XSD --work DIR

- miniSEED: every record of every file through msview (libmseed's own example program): 4096
  bytes, Steim-2, Blockette 1001, the sample rate factor x multiplier equal to the band's rate
  (400 x 480 for 192 kHz). Every file through mseed2sac: every trace's codes, start and samples
  against the band files that k7synth wrote and the host calls it predicts (--expect): a segment
  mark starts a new segment at its time; segments that touch read back as one trace.
- StationXML: every document against the FDSN StationXML 1.2 schema (xmllint; skipped, saying so,
  where the schema is not there), its fields against the station row and the station table.
- CSV: the header's units, the times and the values the host receives.
- Overlapping segments (the odd-records preset's band 2): one warning line saying what was
  written; --clock-offset: every record's start, every CSV time and every StationXML date moved by
  exactly the offset, everything else the same bytes.
- The same bytes with one worker and with four; bad arguments: exit 2, one line, nothing written.
"""
import argparse
import datetime
import glob
import os
import re
import shutil
import struct
import subprocess
import sys
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from k7_test_lib import Failures, Work, band_records, count, schema_check, write_stations  # noqa: E402

RATES = {1: 15, 2: 150, 3: 2400, 4: 24000, 5: 192000}
NAMES = {1: "15Hz", 2: "150Hz", 3: "2400Hz", 4: "24kHz", 5: "192kHz"}
BAND_CODE = {1: "B", 2: "H", 3: "F", 4: "J", 5: "J"}
T0 = 1557657000
NS = "{http://www.fdsn.org/xml/station/1}"
# The positions of the stations k7synth writes: the demo's 1203, and 101 of the others.
STATIONS = "station,latitude,longitude,elevation\n1203,-33.5,151.25,120.5\n101,45,-120,1500\n"


# Times as the readers show them: msview's "start time: 2019,132,10:30:00.039292", the CSV's
# "2019-05-12T10:30:00.000041667Z" and StationXML's startDate="2019-05-12T10:30:00Z".
MSVIEW_TIME = (re.compile(r"(?<=start time: )(\d{4}),(\d{3}),(\d\d:\d\d:\d\d)"), "%Y,%j,%H:%M:%S")
CSV_TIME = (re.compile(r"^(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d)", re.M), "%Y-%m-%dT%H:%M:%S")
XML_DATE = (re.compile(r'(?<=startDate=")(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d)'), "%Y-%m-%dT%H:%M:%S")


def moved_text(text, offset, kind):
    """`text` with every time of the kind moved by `offset` whole seconds (its decimals kept)."""
    pattern, form = kind

    def move(m):
        t = datetime.datetime.strptime(m.group(0), form).replace(tzinfo=datetime.timezone.utc)
        return (t + datetime.timedelta(seconds=offset)).strftime(form)
    return pattern.sub(move, text)


def predicted(expect_file):
    """Per band: the host calls k7synth predicts, as [("mark", seconds) | ("put", scans)]."""
    calls = {b: [] for b in RATES}
    band = 1
    for line in open(expect_file, encoding="utf-8"):
        m = re.match(r"MarkSegment band=(\d) time=(-?\d+)", line)
        if m:
            band = int(m.group(1))
            calls[band].append(("mark", int(m.group(2))))
            continue
        m = re.match(r"PutSamples channels=(\d+) scans=(\d+)", line)
        if m:
            calls[band].append(("put", int(m.group(2))))
    return calls


def expected_traces(folder, name, band, calls, channels):
    """The traces a reader must find for one band: [(channel index, start in microseconds,
    counts)], from the band file's words and the predicted calls."""
    path = os.path.join(folder, f"{name}.RTS{6 - band}")
    if not os.path.exists(path):
        return []
    records = band_records(path)
    rate = RATES[band]
    segments = []  # [start seconds, [counts per channel]]
    current = [T0, [[] for _ in range(channels)]]
    for kind, value in calls:
        if kind == "mark":
            if any(current[1]):
                segments.append(current)
            current = [value, [[] for _ in range(channels)]]
            continue
        header, words = next(records)
        assert header["scans"] == value
        for i, w in enumerate(words):
            current[1][i % channels].append(count(w))
    if any(current[1]):
        segments.append(current)
    traces = []
    for c in range(channels):
        merged = []
        for start, data in segments:
            start_us = start * 1_000_000
            if merged:
                prev_start, prev = merged[-1]
                end_us = prev_start + round(len(prev) * 1e6 / rate)
                if abs(start_us - end_us) <= 0.5e6 / rate:
                    prev.extend(data[c])
                    continue
            merged.append((start_us, list(data[c])))
        traces += [(c, s, d) for s, d in merged if d]
    return traces


def read_sac(path):
    with open(path, "rb") as f:
        raw = f.read()
    floats = struct.unpack_from("<70f", raw, 0)
    ints = struct.unpack_from("<40i", raw, 280)
    text = lambda off, n: raw[off:off + n].decode("ascii").strip()
    npts = ints[9]
    year, jday, hour, minute, sec, msec = ints[0:6]
    import datetime
    base = datetime.datetime(year, 1, 1, tzinfo=datetime.timezone.utc) + datetime.timedelta(
        days=jday - 1, hours=hour, minutes=minute, seconds=sec, milliseconds=msec)
    start_us = round(base.timestamp() * 1e6 + floats[5] * 1e6)
    data = [round(v) for v in struct.unpack_from(f"<{npts}f", raw, 632)]
    return dict(station=text(440, 8), location=text(464, 8), channel=text(600, 8),
                network=text(608, 8), start_us=start_us, delta=floats[0], data=data)


def check_mseed(t, w, folder, out, name, expect_file, channels, codes, network="XX",
                station="101", label=""):
    calls = predicted(expect_file)
    traces = {}
    for band in RATES:
        file = os.path.join(out, f"{name}.{NAMES[band]}.mseed")
        want = expected_traces(folder, name, band, calls[band], channels)
        if not want:
            t.check(not os.path.exists(file), f"{label} band {band}: no file for no samples")
            continue
        if not os.path.exists(file):
            t.check(False, f"{label} band {band}: {file} missing")
            continue
        # Every record as libmseed sees it.
        details = subprocess.run([w.msview, "-p", file], capture_output=True, text=True).stdout
        n = details.count(", D\n")
        t.check(n > 0 and os.path.getsize(file) == 4096 * n, f"{label} band {band}: 4096-byte records")
        t.equal(details.count("BLOCKETTE 1001"), n, f"{label} band {band}: Blockette 1001 in every record")
        t.equal(details.count("STEIM 2 Compression"), n, f"{label} band {band}: Steim-2 in every record")
        t.equal(details.count("record length: 4096"), n, f"{label} band {band}: record length")
        factors = set(re.findall(r"sample rate factor: (-?\d+).*\n.*multiplier: (-?\d+)", details))
        t.check(all(int(f) * int(m) == RATES[band] for f, m in factors) and factors,
                f"{label} band {band}: rate stored exactly ({factors})")
        if band == 5:
            t.equal(factors, {("400", "480")}, f"{label} 192 kHz as 400 x 480")
        # Every trace through mseed2sac.
        sac = os.path.join(w.root, "sac")
        subprocess.run(["rm", "-rf", sac])
        os.makedirs(sac)
        subprocess.run(["mseed2sac", "-f", "3", os.path.abspath(file)], cwd=sac,
                       capture_output=True, check=True)
        got = []
        for p in sorted(glob.glob(os.path.join(sac, "*.SAC"))):
            s = read_sac(p)
            t.equal((s["network"], s["station"], s["location"]),
                    (network, station, f"0{band}"), f"{label} band {band}: stream codes")
            t.check(abs(s["delta"] * RATES[band] - 1) < 1e-6, f"{label} band {band}: delta")
            got.append((codes[band].index(s["channel"]) if s["channel"] in codes[band] else -1,
                        s["start_us"], s["data"]))
        got.sort(key=lambda g: (g[0], g[1]))
        traces[band] = len(got)
        want.sort(key=lambda g: (g[0], g[1]))
        t.equal(len(got), len(want), f"{label} band {band}: traces")
        for (gc, gs, gd), (wc, ws, wd) in zip(got, want):
            t.equal(gc, wc, f"{label} band {band}: trace channel")
            t.check(abs(gs - ws) <= 1, f"{label} band {band} channel {wc}: start {gs} us, expected {ws}")
            t.equal(len(gd), len(wd), f"{label} band {band} channel {wc}: sample count")
            t.check(gd == wd, f"{label} band {band} channel {wc}: every count")
    return traces


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--k7", required=True)
    ap.add_argument("--k7synth", required=True)
    ap.add_argument("--msview", required=True)
    ap.add_argument("--schema", required=True)
    ap.add_argument("--work", required=True)
    args = ap.parse_args()
    w = Work(args.k7, args.k7synth, args.work)
    w.msview = args.msview
    t = Failures()

    # ---- the demo recording: one-second records, the high bands in two bursts ----
    d = w.folder("demo")
    w.sh(d, "$K7SYNTH --demo --out . --name S01 --expect expect.txt >/dev/null && mkdir out")
    write_stations(os.path.join(d, "stations.csv"), STATIONS)
    status, out, err = w.run(d, ["export", "S01.mtb", "--to", "mseed", "--out", "out",
                                 "--stations", "stations.csv"])
    t.equal(status, 0, "demo: exit status")
    t.equal(sorted(os.listdir(os.path.join(d, "out"))),
            sorted([f"S01.{NAMES[b]}.mseed" for b in RATES] + ["S01.xml"]), "demo: files")
    demo_codes = {b: [BAND_CODE[b] + c for c in ("Q1", "Q2", "F1", "F2")] for b in RATES}
    traces = check_mseed(t, w, d, os.path.join(d, "out"), "S01", os.path.join(d, "expect.txt"), 4,
                         demo_codes, station="1203", label="demo")
    # Every burst's mark lies where the burst before it ends: one trace per channel.
    t.equal(traces, {b: 4 for b in RATES}, "demo: traces per band")
    t.check("warning" not in out, f"demo: no warning: {out!r}")

    # ---- odd records: a gap in bands 4 and 5, an overlap in band 2 ----
    o = w.folder("odd")
    w.sh(o, "$K7SYNTH --preset odd-records --out . --name S01 --expect expect.txt >/dev/null "
            "&& mkdir out")
    write_stations(os.path.join(o, "stations.csv"), STATIONS)
    status, out, err = w.run(o, ["export", "S01.mtb", "--to", "mseed", "--out", "out",
                                 "--stations", "stations.csv"])
    t.equal(status, 0, "odd records: exit status")
    traces = check_mseed(t, w, o, os.path.join(o, "out"), "S01", os.path.join(o, "expect.txt"), 4,
                         demo_codes, station="1203", label="odd records")
    # Bands 1 and 3: the boundary's mark lies where the first segment ends (records of one
    # second); bands 4 and 5: records of 0.1 and 0.025 s, so the mark at T + 8 leaves a gap;
    # band 2: records of 2 s, so the mark at T + 30 lies inside the first segment.
    t.equal(traces, {1: 4, 2: 8, 3: 4, 4: 8, 5: 8}, "odd records: traces per band")
    warnings = [line for line in out.split("\n") if "warning" in line]
    t.equal(warnings, ["  warning: band 2: 1 overlap between segments, 30 s (4,500 samples per "
                       "channel); written as received: every sample at its segment's time, the "
                       "overlapping ones too"], "odd records: the overlap's warning")

    # StationXML: valid, and its fields as the station row and the station table say.
    xml = os.path.join(d, "out", "S01.xml")
    schema_check(t, args.schema, xml, "demo")
    text = open(xml, encoding="utf-8").read()
    t.check("nan" not in text.lower(), "demo: no NaN in the StationXML")
    root = ET.parse(xml).getroot()
    t.equal(root.get("schemaVersion"), "1.2", "StationXML version")
    net = root.find(NS + "Network")
    t.equal(net.get("code"), "XX", "StationXML network")
    sta = net.find(NS + "Station")
    t.equal(sta.get("code"), "1203", "StationXML station")
    t.equal(sta.get("startDate"), "2019-05-12T10:30:00Z", "StationXML start")
    t.equal([sta.find(NS + e).text for e in ("Latitude", "Longitude", "Elevation")],
            ["-33.5", "151.25", "120.5"], "StationXML: the station's position from the table")
    chans = sta.findall(NS + "Channel")
    t.equal(len(chans), 20, "StationXML: 4 channels in 5 bands")
    row = dict(az=12.5, lengths=["100", "98.5"], serials=["2310", "2311"], gains=[10, 10, 4, 4])
    for ch in chans:
        band = int(ch.get("locationCode"))
        i = demo_codes[band].index(ch.get("code"))
        label = f"StationXML {ch.get('code')}/{band}"
        t.equal(float(ch.find(NS + "Azimuth").text), row["az"] + (90 if i % 2 else 0), label + " azimuth")
        t.equal(float(ch.find(NS + "Dip").text), 0.0, label + " dip")
        t.equal(float(ch.find(NS + "SampleRate").text), RATES[band], label + " rate")
        sensor = ch.find(NS + "Sensor")
        if i < 2:
            t.check(f"dipole of {row['lengths'][i]} m" in sensor.find(NS + "Description").text,
                    label + " dipole length")
        else:
            t.equal(sensor.find(NS + "SerialNumber").text, row["serials"][i - 2], label + " serial")
        t.equal([ch.find(NS + e).text for e in ("Latitude", "Longitude", "Elevation", "Depth")],
                ["-33.5", "151.25", "120.5", "0"], label + " position and depth")
        stages = ch.find(NS + "Response").findall(NS + "Stage")
        gain = lambda s: float(s.find(NS + "StageGain").find(NS + "Value").text)
        # Electric channels: the dipole (mV/km to mV), then the gain; magnetic: the gain.
        dipole = float(row["lengths"][i]) / 1000 if i < 2 else 1
        t.equal(len(stages), 3 if i < 2 else 2, label + " stages")
        if i < 2:
            t.equal(gain(stages[0]), dipole, label + " dipole stage: the length in km")
        t.equal(gain(stages[-2]), row["gains"][i], label + " channel gain")
        t.equal(gain(stages[-1]), 2 ** 19 / 625, label + " last stage: 2^19/625 counts per unit")
        sens = float(ch.find(NS + "Response").find(NS + "InstrumentSensitivity").find(NS + "Value").text)
        t.check(abs(sens / (dipole * row["gains"][i] * 2 ** 19 / 625) - 1) < 1e-12, label + " sensitivity")

    # ---- plain records in every band, no gap: one trace per channel, 24 and 192 kHz too ----
    p = w.folder("plain")
    w.sh(p, "$K7SYNTH --out . --name P01 --records 20 --content random:5 --expect expect.txt >/dev/null"
            " && sqlite3 P01.mtb \"UPDATE stationInfo SET exAzimuth = 2.5, channel4Type = 5\" && mkdir out")
    w.sh(p, "$K7SYNTH --out . --name Q01 --records 20 --expect /dev/null >/dev/null")
    write_stations(os.path.join(p, "stations.csv"), STATIONS)
    status, out, err = w.run(p, ["export", "P01.mtb", "--to", "mseed", "--out", "out",
                                 "--network", "K7", "--stations", "stations.csv"])
    t.equal(status, 0, "plain: exit status")
    plain_codes = {b: [BAND_CODE[b] + c for c in ("QN", "QE", "FN", "FZ")] for b in RATES}
    traces = check_mseed(t, w, p, os.path.join(p, "out"), "P01", os.path.join(p, "expect.txt"), 4,
                         plain_codes, network="K7", label="plain")
    t.equal(traces, {b: 4 for b in RATES}, "plain: one trace per channel in every band")
    schema_check(t, args.schema, os.path.join(p, "out", "P01.xml"), "plain")
    pch = ET.parse(os.path.join(p, "out", "P01.xml")).getroot().iter(NS + "Channel")
    for ch in pch:
        if ch.get("code").endswith("FZ"):
            t.equal(float(ch.find(NS + "Dip").text), 90.0, "Hz: dip 90 (down)")
            t.equal(ch.find(NS + "Sensor").find(NS + "SerialNumber").text, "1236", "Hz: serial")

    # ---- every sample value once (band 1), and damaged band ends: what was delivered ----
    e = w.folder("every")
    w.sh(e, "$K7SYNTH --out . --name E01 --channels 1 --bands 5 --records 256 --scans 65536 "
            "--content ramp:0:1 --expect expect.txt >/dev/null && mkdir out")
    write_stations(os.path.join(e, "stations.csv"), STATIONS)
    status, out, err = w.run(e, ["export", "E01.mtb", "--to", "mseed", "--out", "out",
                                 "--stations", "stations.csv"])
    t.equal(status, 1, "every sample value: exit 1 (bands 2 to 5 missing)")
    t.equal(out.split("\n")[0], "E01.mtb: exported 1 band; bands 2, 3, 4, 5 have no file",
            "every sample value: the recording's line names the bands without a file")
    t.equal(sorted(os.listdir(os.path.join(e, "out"))), ["E01.15Hz.mseed", "E01.xml"],
            "every sample value: only band 1 written")
    for band in (2, 3, 4, 5):
        t.check(f"\n  band {band}: band file missing: this band has no data, and nothing is exported "
                "for it\n" in out, f"every sample value: band {band} missing, said so: {out!r}")
    schema_check(t, args.schema, os.path.join(e, "out", "E01.xml"), "every value")
    check_mseed(t, w, e, os.path.join(e, "out"), "E01", os.path.join(e, "expect.txt"), 1,
                {1: ["BQ1"]}, label="every value")

    g = w.folder("damaged")
    w.sh(g, "$K7SYNTH --out . --name G01 --channels 2 --records 30 --content random:9 "
            "--boundary 7:100:1:50 --boundary 21:3:0 --cut 3:17 --truncate 1:70000 "
            "--patch 2:12:channelCount=3 --truncate 4:0 --expect expect.txt >/dev/null && mkdir out")
    status, out, err = w.run(g, ["export", "G01.mtb", "--to", "mseed", "--out", "out"])
    t.equal(status, 1, "damaged: exit status")
    t.check("exported in part" in out and "band 3: 29 records exported, then record 30 at byte" in out,
            f"damaged: says so: {out!r}")
    t.check("\n  band 2: empty file: this band has no data, and nothing is exported for it\n" in out,
            f"damaged: the empty band named: {out!r}")
    check_mseed(t, w, g, os.path.join(g, "out"), "G01", os.path.join(g, "expect.txt"), 2,
                {b: [BAND_CODE[b] + c for c in ("Q1", "Q2")] for b in RATES}, label="damaged")

    # ---- the recording's line says what was written and what not, as the exit status does ----
    # An instrument set to bands 1 to 3 (no files 2 and 1), and a recording without band files.
    n = w.folder("lines")
    w.sh(n, "$K7SYNTH --out . --name S01 --bands 543 --records 3 --scans 5 >/dev/null && "
            "$K7SYNTH --out . --name N01 --bands 5 --missing 5 >/dev/null && "
            "$K7SYNTH --out . --name D01 --channels 2 --records 3 --scans 5 --truncate 4:300 "
            "--missing 1 >/dev/null")
    write_stations(os.path.join(n, "stations.csv"), "station,latitude,longitude,elevation\n"
                                                    "101,-33.5,151.25,120.5\n")
    write_stations(os.path.join(n, "others.csv"), "station,latitude,longitude,elevation\n"
                                                  "1203,-33.5,151.25,120.5\n")
    no_table = ('StationXML not written: it needs the position of station 101 on line "L12", '
                "given with --stations FILE.csv")
    missing = "  band {}: band file missing: this band has no data, and nothing is exported for it"
    sep = "\\" if w.wine else "/"
    wrote = lambda out, *names: [f"  wrote {out}{sep}{name}" for name in names]
    mseed3 = ("S01.15Hz.mseed", "S01.150Hz.mseed", "S01.2400Hz.mseed")
    lines = [
        ("bands 1-3, no table", ["S01.mtb", "--to", "mseed"], 1,
         [f"S01.mtb: exported 3 bands; bands 4, 5 have no file; {no_table}",
          missing.format(4), missing.format(5)] + wrote("o", *mseed3)),
        ("bands 1-3, a table without its row", ["S01.mtb", "--to", "mseed", "--stations",
                                                "others.csv"], 1,
         ['S01.mtb: exported 3 bands; bands 4, 5 have no file; StationXML not written: '
          'others.csv has no row for station 101 on line "L12"',
          missing.format(4), missing.format(5)] + wrote("o", *mseed3)),
        ("bands 1-3, its position", ["S01.mtb", "--to", "mseed", "--stations", "stations.csv"], 1,
         ["S01.mtb: exported 3 bands; bands 4, 5 have no file",
          missing.format(4), missing.format(5)] + wrote("o", *mseed3, "S01.xml")),
        ("--bands 1-3, no table", ["S01.mtb", "--to", "mseed", "--bands", "1-3"], 1,
         [f"S01.mtb: exported 3 bands; {no_table}"] + wrote("o", *mseed3)),
        ("--bands 1-3, its position", ["S01.mtb", "--to", "mseed", "--bands", "1-3",
                                       "--stations", "stations.csv"], 0,
         ["S01.mtb: exported whole"] + wrote("o", *mseed3, "S01.xml")),
        ("--bands 1-3, csv", ["S01.mtb", "--to", "csv", "--bands", "1-3"], 0,
         ["S01.mtb: exported whole"] + wrote("o", "S01.15Hz.csv", "S01.150Hz.csv",
                                             "S01.2400Hz.csv")),
        ("--bands 2-5, csv", ["S01.mtb", "--to", "csv", "--bands", "2-5"], 1,
         ["S01.mtb: exported 2 bands; bands 4, 5 have no file",
          missing.format(4), missing.format(5)] + wrote("o", "S01.150Hz.csv", "S01.2400Hz.csv")),
        ("bands 1-3, nothing in the window", ["S01.mtb", "--to", "mseed", "--start", "2030-01-01",
                                              "--stations", "stations.csv"], 1,
         ["S01.mtb: nothing in the selection, nothing written; bands 4, 5 have no file",
          missing.format(4), missing.format(5)]),
        ("no band file", ["N01.mtb", "--to", "mseed", "--stations", "stations.csv"], 1,
         ["N01.mtb: nothing written; bands 1, 2, 3, 4, 5 have no file"] +
         [missing.format(b) for b in RATES]),
        ("a band ended early, one missing", ["D01.mtb", "--to", "mseed"], 1,
         [f"D01.mtb: exported in part; band 5 has no file; {no_table}",
          "  band 2: 2 records exported, then record 3 at byte 208 announces a 40-byte data "
          "block; 28 bytes remain", missing.format(5)] +
         wrote("o", "D01.15Hz.mseed", "D01.150Hz.mseed", "D01.2400Hz.mseed", "D01.24kHz.mseed")),
    ]
    for label, argv, want_status, want_lines in lines:
        shutil.rmtree(os.path.join(n, "o"), ignore_errors=True)
        os.makedirs(os.path.join(n, "o"))
        status, out, err = w.run(n, ["export"] + argv + ["--out", "o", "--network", "K7"])
        t.equal((status, out.split("\n")[:-1]), (want_status, want_lines), f"lines, {label}")

    # ---- CSV: times (a gap is a jump) and the values the host receives ----
    status, out, err = w.run(o, ["export", "S01.mtb", "--to", "csv", "--out", "out"])
    t.equal(status, 0, "csv: exit status")
    t.equal(len([line for line in out.split("\n") if "warning: band 2: 1 overlap" in line]), 1,
            "csv: the overlap's warning")
    rec = list(band_records(os.path.join(o, "S01.RTS2")))
    lines = open(os.path.join(o, "out", "S01.24kHz.csv"), encoding="ascii").read().split("\n")
    t.equal(lines[0], "time [UTC],Ex (JQ1) [mV at digitiser],Ey (JQ2) [mV at digitiser],"
            "Hx (JF1) [mV at digitiser],Hy (JF2) [mV at digitiser]", "csv: header with units")
    t.equal(lines[-1], "", "csv: ends with a newline")
    rows = lines[1:-1]
    t.equal(len(rows), sum(h["scans"] for h, _ in rec), "csv: one line per scan")
    t.equal(rows[0].split(",")[0], "2019-05-12T10:30:00.000000000Z", "csv: first time")
    t.equal(rows[1].split(",")[0], "2019-05-12T10:30:00.000041667Z", "csv: second time (1/24000 s)")
    first_after_gap = 8 * 2400
    t.equal(rows[first_after_gap - 1].split(",")[0], "2019-05-12T10:30:00.799958333Z", "csv: last before the gap")
    t.equal(rows[first_after_gap].split(",")[0], "2019-05-12T10:30:08.000000000Z", "csv: the gap is a jump")
    words = [wd for _, ws in rec for wd in ws]
    bad = 0
    for i, row_text in enumerate(rows):
        for c, v in enumerate(row_text.split(",")[1:]):
            want = struct.unpack("<f", struct.pack("<f", count(words[4 * i + c]) * 625 / 2 ** 19))[0]
            got = struct.unpack("<f", struct.pack("<f", float(v)))[0]
            bad += got != want
    t.equal(bad, 0, "csv: every value as the host receives it")

    # ---- --clock-offset: every written time moved by exactly the offset ----
    for offset in (-18, 3 * 86400 + 18):
        c = w.folder(f"offset{offset}")
        w.sh(c, f"cp -p {o}/S01.* {o}/stations.csv . && mkdir out")
        status, out, err = w.run(c, ["export", "S01.mtb", "--to", "mseed", "--out", "out",
                                     "--stations", "stations.csv", "--clock-offset", str(offset)])
        t.equal(status, 0, f"offset {offset}: mseed exit status")
        status, out, err = w.run(c, ["export", "S01.mtb", "--to", "csv", "--out", "out",
                                     "--clock-offset", str(offset)])
        t.equal(status, 0, f"offset {offset}: csv exit status")
        for band in RATES:
            base = os.path.join(o, "out", f"S01.{NAMES[band]}")
            moved = os.path.join(c, "out", f"S01.{NAMES[band]}")
            a = subprocess.run([w.msview, "-p", base + ".mseed"], capture_output=True, text=True).stdout
            b2 = subprocess.run([w.msview, "-p", moved + ".mseed"], capture_output=True, text=True).stdout
            t.equal(b2, moved_text(a, offset, MSVIEW_TIME), f"offset {offset} band {band}: every record's start")
            a = open(base + ".csv", encoding="ascii").read()
            b2 = open(moved + ".csv", encoding="ascii").read()
            t.check(b2 == moved_text(a, offset, CSV_TIME), f"offset {offset} band {band}: every CSV time")
        a = open(os.path.join(o, "out", "S01.xml"), encoding="utf-8").read()
        b2 = open(os.path.join(c, "out", "S01.xml"), encoding="utf-8").read()
        t.equal(b2, moved_text(a, offset, XML_DATE), f"offset {offset}: every StationXML date")

    # ---- a folder in parallel: the same bytes as one worker ----
    f = w.folder("folder")
    for i in range(6):
        w.sh(f, f"$K7SYNTH --out . --name R{i:02} --channels {1 + i % 4} --records {5 + i} "
                f"--content random:{i} --boundary 2:7:1:3 >/dev/null")
    w.sh(f, "mkdir one four")
    write_stations(os.path.join(f, "stations.csv"), STATIONS)
    s1, o1, _ = w.run(f, ["export", ".", "--to", "mseed", "--out", "one", "--jobs", "1",
                          "--stations", "stations.csv"])
    s4, o4, _ = w.run(f, ["export", ".", "--to", "mseed", "--out", "four", "--jobs", "4",
                          "--stations", "stations.csv"])
    t.equal((s1, s4), (0, 0), "folder: exit statuses")
    t.equal(o1.replace("one", "X"), o4.replace("four", "X"), "folder: the same report")
    names = sorted(os.listdir(os.path.join(f, "one")))
    t.equal(names, sorted(os.listdir(os.path.join(f, "four"))), "folder: the same files")
    t.equal(len(names), 6 * 6, "folder: five bands and StationXML per recording")
    same = all(open(os.path.join(f, "one", n), "rb").read() == open(os.path.join(f, "four", n), "rb").read()
               for n in names)
    t.check(same, "folder: every file the same bytes with one and four workers")
    for n in names:
        if n.endswith(".xml"):
            schema_check(t, args.schema, os.path.join(f, "one", n), "folder")

    # ---- wrong arguments: exit 2, one line, nothing written ----
    b = w.folder("bad")
    w.sh(b, "$K7SYNTH --out . --channels 1 --records 1 --scans 1 >/dev/null && mkdir out empty "
            "&& touch afile && mkdir dup && cp S01.* dup/")
    bad = [
        ("output folder missing", ["export", "S01.mtb", "--to", "mseed", "--out", "nowhere"], "nowhere: no such folder"),
        ("output is a file", ["export", "S01.mtb", "--to", "csv", "--out", "afile"], "afile: not a folder"),
        ("input missing", ["export", "nothere.mtb", "--to", "mseed", "--out", "out"], "nothere.mtb: no such file or folder"),
        ("folder without recordings", ["export", "empty", "--to", "mseed", "--out", "out"], "empty: no .mtb recording in this folder"),
        ("bad network", ["export", "S01.mtb", "--to", "mseed", "--out", "out", "--network", "x-y"],
         "--network x-y: a network code is 1 or 2 upper-case letters or digits"),
        ("network in lower case", ["export", "S01.mtb", "--to", "mseed", "--out", "out", "--network", "xx"],
         "--network xx: a network code is 1 or 2 upper-case letters or digits"),
        ("network of three", ["export", "S01.mtb", "--to", "mseed", "--out", "out", "--network", "K7A"],
         "--network K7A: a network code is 1 or 2 upper-case letters or digits"),
        ("bad format", ["export", "S01.mtb", "--to", "sac", "--out", "out"], None),
        ("no --out", ["export", "S01.mtb", "--to", "mseed"], None),
        ("same name twice", ["export", "S01.mtb", "dup", "--to", "mseed", "--out", "out"], None),
    ]
    prefix = ()
    if not w.wine:
        w.sh(b, "mkdir locked && chmod 555 locked && chmod o+rx . ..")
        if os.geteuid() == 0:
            prefix = ("setpriv", "--reuid=65534", "--regid=65534", "--clear-groups")
        bad.append(("output folder not writable", ["export", "S01.mtb", "--to", "mseed", "--out", "locked"], None))
    before = {x: sorted(os.listdir(os.path.join(b, x))) for x in ("out", ".")}
    for name, argv, line in bad:
        status, out, err = w.run(b, argv, prefix if "writable" in name else ())
        t.equal(status, 2, f"{name}: exit status")
        t.equal(out, "", f"{name}: nothing on standard output")
        t.check(err.count("\n") == 1 and err.startswith("k7: "), f"{name}: one line: {err!r}")
        if line is not None:
            t.equal(err, f"k7: {line}\n", f"{name}: the line")
    t.equal({x: sorted(os.listdir(os.path.join(b, x))) for x in ("out", ".")}, before,
            "wrong arguments: nothing written")
    if not w.wine:
        t.equal(os.listdir(os.path.join(b, "locked")), [], "not writable: nothing left")

    # ---- interrupted: the unfinished recording's files are removed, none looks finished ----
    if not w.wine:
        i = w.folder("interrupted")
        w.sh(i, "$K7SYNTH --out . --name I01 --channels 4 --scans 2400 --size-mb 100 >/dev/null && mkdir out")
        p = subprocess.Popen(w.k7 + ["export", "I01.mtb", "--to", "mseed", "--out", "out", "--jobs", "1"],
                             cwd=i, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        import time
        time.sleep(0.2)
        p.send_signal(2)
        out, err = p.communicate()
        left = sorted(os.listdir(os.path.join(i, "out")))
        if p.returncode == 0:  # it finished before the signal came
            t.equal(len(left), 6, "interrupted too late: every file there")
        else:
            t.equal(p.returncode, 1, "interrupted: exit 1")
            t.equal(left, [], "interrupted: nothing left in the output folder")
            t.check(b"interrupted" in err, f"interrupted: says so: {err!r}")

    # ---- the station code comes from the number stored, not from the host's 32 bits of it ----
    for label, value in [("2^40", "1099511627776"), ("2^32 + 1203", "4294968499"),
                         ("100000", "100000"), ("a real", "1203.5"), ("a text", "'12ab'"),
                         ("NULL", "NULL")]:
        s = w.folder("station")
        w.sh(s, "$K7SYNTH --out . --channels 2 --records 3 --scans 3 >/dev/null && mkdir out && "
             f"sqlite3 S01.mtb \"UPDATE stationInfo SET station = {value}\"")
        status, out, err = w.run(s, ["export", "S01.mtb", "--to", "mseed", "--out", "out",
                                     "--network", "K7"])
        t.equal(status, 1, f"station {label}: exit 1")
        t.equal(err, f"k7: S01.mtb: station number {value} does not fit a station code of 1 to 5 "
                "digits\n", f"station {label}: the one line")
        t.equal(out, "", f"station {label}: nothing on standard output")
        t.equal(os.listdir(os.path.join(s, "out")), [], f"station {label}: nothing written")

    # ---- a recording the converter skips writes nothing ----
    w.sh(b, "echo junk > junk.mtb")
    status, out, err = w.run(b, ["export", "junk.mtb", "--to", "mseed", "--out", "out"])
    t.equal(status, 1, "skipped recording: exit 1")
    t.equal(os.listdir(os.path.join(b, "out")), [], "skipped recording: nothing written")
    return t.finish("k7 export")


if __name__ == "__main__":
    sys.exit(main())
