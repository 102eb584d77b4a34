#!/usr/bin/python3
"""k7 export's StationXML as a data centre takes it, and the units of what k7 writes.

Usage: stationxml_test.py --k7 "CMD" --k7synth PATH --schema XSD --work DIR

Exits 77 (skipped), saying "skipped: no schema", where the FDSN StationXML 1.2 schema is not
there. Otherwise every StationXML document the test makes is validated against it with xmllint,
and:
- --stations: recordings matched by station number and by line (a row with a line matches only
  that line, one without matches every line); a recording no row matches keeps its miniSEED, gets
  no StationXML and a one-line note naming its station and line, and the run exits 1; without
  --stations every recording is such a one. The network XX note: once per run.
- a table of malformed station tables and coil calibrations (a .csv file of the coil folder whose
  header names some of the columns is a table, whatever its name): exit 2, the one line naming
  file, line and column, nothing written.
- the response: stages chained unit to unit, the sensitivity the stages' product, the dipole
  stage the dipole length in km (mV/km in), a coil calibration's ResponseList stage (nT in) with
  the sensitivity at its frequency nearest 1 Hz, the declination turning the azimuths and the
  channel codes of StationXML and miniSEED alike.
- CSV: a unit in every column of the header, the host's values by default and the physical ones
  with --units physical (nT only through a flat calibration).
- texts: line names and site names holding each row of TEXT_CASES (bytes that are not UTF-8,
  control characters, noncharacters, and valid text of every length of character): every
  document validates and holds the text as the row says, and one line per document that holds a
  U+FFFD in place of something names each text as it was.
- a program rewriting the station row (station 1203, then 1204, and so on, without pause) while
  the recording is exported with --jobs 5, in log and in rollback mode: every run exits 0 with
  every miniSEED stream and the StationXML of one station, or skips the recording with the
  reason a writer gives (nothing written); and a lock held for 40 ms just as inspect starts is
  waited out (the row as stored, never a row of NULLs).
"""
import argparse
import os
import sqlite3
import struct
import subprocess
import sys
import threading
import time
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from k7_test_lib import (REPLACED, TEXT_CASES, Failures, Work, band_records, count,  # noqa: E402
                         mseed_codes, quoted, schema_check, text_recordings, write_stations)

SKIP = 77
NS = "{http://www.fdsn.org/xml/station/1}"
XX_NOTE = "network XX is a temporary code"


def text(node, path):
    for part in path.split("/"):
        node = node.find(NS + part)
    return node.text


def channels(xml):
    root = ET.parse(xml).getroot()
    return {(c.get("locationCode"), c.get("code")): c for c in root.iter(NS + "Channel")}


def check_matching(t, w, schema):
    """Four recordings, a table that positions three of them."""
    m = w.folder("match")
    recordings = [("A01", 101, "L1"), ("B01", 101, "L2"), ("C01", 102, "L1"), ("D01", 103, "L1")]
    for name, station, line in recordings:
        w.sh(m, f"$K7SYNTH --out . --name {name} --channels 2 --records 3 >/dev/null && sqlite3 "
                f"{name}.mtb \"UPDATE stationInfo SET station = {station}, lineName = '{line}'\"")
    # C01's Ex dipole has no length: its response starts at the dipole's millivolts.
    w.sh(m, "sqlite3 C01.mtb \"UPDATE stationInfo SET exLength = 0\"")
    # Columns in another order and case, a quoted site holding a comma and a line break, CRLF.
    write_stations(os.path.join(m, "stations.csv"),
                   "Site,Station,LINE,Latitude,Longitude,Elevation,Depth,notes\r\n"
                   "\"North ridge, camp \"\"2\"\"\",101,L1,10.5,20.25,100,1.5,x\r\n"
                   ",101,L2,-11.5,-21.25,-20,,\r\n"
                   ",102,,12.5,22.25,300,,\r\n")
    w.sh(m, "mkdir out none")
    status, out, err = w.run(m, ["export", ".", "--to", "mseed", "--out", "out",
                                 "--stations", "stations.csv", "--jobs", "2"])
    t.equal(status, 1, "matching: exit 1 (one recording has no position)")
    o = os.path.join(m, "out")
    want = {"A01": ("10.5", "20.25", "100", "1.5", "North ridge, camp \"2\""),
            "B01": ("-11.5", "-21.25", "-20", "0", "line L2, station 101"),
            "C01": ("12.5", "22.25", "300", "0", "line L1, station 102")}
    for name, (lat, lon, elev, depth, site) in want.items():
        xml = os.path.join(o, name + ".xml")
        if not os.path.exists(xml):
            t.check(False, f"matching: {name}.xml written")
            continue
        schema_check(t, schema, xml, "matching")
        sta = ET.parse(xml).getroot().find(NS + "Network").find(NS + "Station")
        t.equal([text(sta, e) for e in ("Latitude", "Longitude", "Elevation", "Site/Name")],
                [lat, lon, elev, site], f"matching: {name}'s station")
        for ch in sta.findall(NS + "Channel"):
            t.equal([text(ch, e) for e in ("Latitude", "Longitude", "Elevation", "Depth")],
                    [lat, lon, elev, depth], f"matching: {name} {ch.get('code')} position")
            if ch.get("code").endswith("Q1"):
                response = ch.find(NS + "Response")
                t.equal((len(response.findall(NS + "Stage")),
                         text(response, "InstrumentSensitivity/InputUnits/Name")),
                        (2, "mV") if name == "C01" else (3, "mV/km"),
                        f"matching: {name} {ch.get('code')}: a dipole stage only with a length")
    t.check(not os.path.exists(os.path.join(o, "D01.xml")), "no position: no StationXML")
    t.equal(len([f for f in os.listdir(o) if f.startswith("D01.") and f.endswith(".mseed")]), 5,
            "no position: its miniSEED all there")
    t.check('D01.mtb: exported 5 bands; StationXML not written: stations.csv has no row for '
            'station 103 on line "L1"\n' in out,
            f"no position: its miniSEED exported, its StationXML not, said so: {out!r}")
    notes = [line for line in err.splitlines() if "StationXML" in line]
    t.equal(len(notes), 1, f"no position: one note: {err!r}")
    t.check(bool(notes) and "D01.mtb" in notes[0] and "station 103" in notes[0]
            and '"L1"' in notes[0] and "stations.csv" in notes[0],
            f"no position: the note names the recording, station, line and table: {notes}")
    t.equal(err.count(XX_NOTE), 1, "network XX: one note for the run")
    t.equal(len(err.splitlines()), 2, f"matching: two lines on standard error: {err!r}")

    # Without --stations: no StationXML for any recording, a note for each; not XX: no note.
    status, out, err = w.run(m, ["export", ".", "--to", "mseed", "--out", "none",
                                 "--network", "K7"])
    t.equal(status, 1, "no --stations: exit 1")
    t.equal([f for f in os.listdir(os.path.join(m, "none")) if f.endswith(".xml")], [],
            "no --stations: no StationXML")
    t.equal(len(os.listdir(os.path.join(m, "none"))), 4 * 5, "no --stations: every miniSEED")
    notes = err.splitlines()
    t.equal(len(notes), 4, f"no --stations: one note per recording: {err!r}")
    for (name, station, line), note in zip(recordings, notes):
        t.check(note.startswith("k7: ") and f"{name}.mtb: no StationXML" in note and f"station {station}" in note
                and f'"{line}"' in note and "--stations" in note, f"no --stations: {note!r}")
        t.check(f'{name}.mtb: exported 5 bands; StationXML not written: it needs the position of '
                f'station {station} on line "{line}", given with --stations FILE.csv\n' in out,
                f"no --stations: {name}'s line says its StationXML was not written: {out!r}")
    t.check(XX_NOTE not in err, "network K7: no note")


def check_response(t, w, schema):
    """The demo recording: Ex 100 m and Ey 98.5 m at gain 10, Hx (2310) and Hy (2311) at gain 4,
    azimuths 12.5 and 102.5; a declination of -12.5 turns them to north and east; Hy has a coil
    calibration, Hx none."""
    d = w.folder("response")
    w.sh(d, "$K7SYNTH --demo --out . --name S01 >/dev/null && mkdir out coils")
    write_stations(os.path.join(d, "stations.csv"),
                   "station,line,latitude,longitude,elevation,declination\n"
                   "1203,L12-North,-33.5,151.25,120.5,-12.5\n")
    table = [(0.125, 0.01, 89.5), (0.5, 0.04, 85), (4, 0.3, 40), (64, 1.25, -5.5)]
    write_stations(os.path.join(d, "coils", "2311.csv"),
                   "phase,frequency,amplitude\n" + "".join(f"{p},{f},{a}\n" for f, a, p in table))
    write_stations(os.path.join(d, "coils", "readme.txt"), "not a table\n")
    # CSV files that are no tables (their header names none of the columns) are passed over too.
    write_stations(os.path.join(d, "coils", "notes.csv"), "date,remark\n2019-05-12,\"Hx, Hy swapped\"\n")
    write_stations(os.path.join(d, "coils", "empty.csv"), "")
    status, out, err = w.run(d, ["export", "S01.mtb", "--to", "mseed", "--out", "out",
                                 "--stations", "stations.csv", "--coil-calibration", "coils"])
    t.equal(status, 0, f"response: exit status ({err!r})")
    xml = os.path.join(d, "out", "S01.xml")
    schema_check(t, schema, xml, "response")
    chans = channels(xml)
    t.equal(len(chans), 20, "response: 4 channels in 5 bands")
    band_code = {1: "B", 2: "H", 3: "F", 4: "J", 5: "J"}
    for band in range(1, 6):
        codes = [band_code[band] + c for c in ("QN", "QE", "FN", "FE")]
        got = {c for _, _, _, c in mseed_codes(os.path.join(
            d, "out", f"S01.{['15Hz', '150Hz', '2400Hz', '24kHz', '192kHz'][band - 1]}.mseed"))}
        t.equal(got, set(codes), f"declination: miniSEED channel codes of band {band}")
        for i, code in enumerate(codes):
            ch = chans.get((f"0{band}", code))
            label = f"{code}/{band}"
            if ch is None:
                t.check(False, f"{label} in the StationXML")
                continue
            t.equal(float(text(ch, "Azimuth")), [0, 90, 0, 90][i], label + " azimuth")
            response = ch.find(NS + "Response")
            stages = response.findall(NS + "Stage")
            gains = [float(text(s, "StageGain/Value")) for s in stages]
            units = []
            for s in stages:
                f = next(x for x in s if x.tag != NS + "StageGain" and x.tag != NS + "Decimation")
                units.append((text(f, "InputUnits/Name"), text(f, "OutputUnits/Name")))
            for k in range(len(units) - 1):
                t.equal(units[k][1], units[k + 1][0], f"{label} stage {k + 1} feeds stage {k + 2}")
            sens = response.find(NS + "InstrumentSensitivity")
            product = 1.0
            for g in gains:
                product *= g
            t.check(abs(float(text(sens, "Value")) / product - 1) < 1e-12,
                    f"{label} sensitivity {text(sens, 'Value')} is the stages' product {product}")
            t.equal(text(sens, "InputUnits/Name"), units[0][0], label + " sensitivity's input")
            t.equal(text(sens, "OutputUnits/Name"), "count", label + " sensitivity's output")
            t.equal(gains[-1], 2 ** 19 / 625, label + " digitiser: 2^19/625 counts per mV")
            t.equal(gains[-2], 10 if i < 2 else 4, label + " the channel's gain")
            freqs = {float(text(s, "StageGain/Frequency")) for s in stages}
            if i < 2:
                t.equal(units[0], ("mV/km", "mV"), label + " dipole stage units")
                t.equal(gains[0], [0.1, 0.0985][i], label + " dipole stage: the length in km")
                t.equal(len(stages), 3, label + " stages")
                t.equal(freqs | {float(text(sens, "Frequency"))}, {1.0}, label + " at 1 Hz")
            elif i == 2:
                t.equal(units[0], ("mV", "mV"), label + " no calibration: the sensor's mV")
                t.equal(len(stages), 2, label + " stages")
            else:
                t.equal(units[0], ("nT", "mV"), label + " coil stage units")
                t.equal(len(stages), 3, label + " stages")
                rl = stages[0].find(NS + "ResponseList")
                rows = [(float(text(e, "Frequency")), float(text(e, "Amplitude")),
                         float(text(e, "Phase"))) for e in rl.findall(NS + "ResponseListElement")]
                t.equal(rows, [tuple(map(float, r)) for r in table], label + " the calibration")
                t.equal(gains[0], 0.04, label + " coil stage gain: the amplitude at 0.5 Hz")
                t.equal(freqs | {float(text(sens, "Frequency"))}, {0.5},
                        label + " sensitivity and gains at 0.5 Hz, the table's nearest 1 Hz")

    # CSV: units in the header, the host's values by default, physical ones on request; a flat
    # calibration (Hx: 0.5 mV/nT, phase 0) gives nT, one that varies with frequency (Hy) leaves the
    # sensor's millivolts.
    os.makedirs(os.path.join(d, "flat"))
    write_stations(os.path.join(d, "flat", "2310.csv"), "frequency,amplitude,phase\n0.1,0.5,0\n100,0.5,0\n")
    write_stations(os.path.join(d, "flat", "2311.csv"),
                   open(os.path.join(d, "coils", "2311.csv"), encoding="utf-8").read())
    for units, want_units in (("host", ["mV at digitiser"] * 4),
                              ("physical", ["mV/km", "mV/km", "nT", "mV at sensor"])):
        o = os.path.join(d, "csv-" + units)
        os.makedirs(o)
        status, out, err = w.run(d, ["export", "S01.mtb", "--to", "csv", "--out", o,
                                     "--units", units, "--coil-calibration", "flat"])
        t.equal((status, err), (0, ""), f"csv {units}: exit 0, nothing on standard error")
        lines = open(os.path.join(o, "S01.24kHz.csv"), encoding="ascii").read().split("\n")
        names = ["Ex (JQ1)", "Ey (JQ2)", "Hx (JF1)", "Hy (JF2)"]
        t.equal(lines[0], ",".join(["time [UTC]"] + [f"{n} [{u}]" for n, u in zip(names, want_units)]),
                f"csv {units}: header")
        divisors = [1.0] * 4 if units == "host" else [10 * (100 / 1000), 10 * (98.5 / 1000), 4 * 0.5, 4.0]
        words = [wd for _, ws in band_records(os.path.join(d, "S01.RTS2")) for wd in ws]
        bad = 0
        for r, line in enumerate(lines[1:-1]):
            for c, v in enumerate(line.split(",")[1:]):
                host = struct.unpack("<f", struct.pack("<f", count(words[4 * r + c]) * 625 / 2 ** 19))[0]
                if divisors[c] == 1.0:  # the shortest text that reads back as the same float
                    bad += struct.unpack("<f", struct.pack("<f", float(v)))[0] != host
                else:  # the shortest text of the double quotient
                    bad += float(v) != host / divisors[c]
        t.equal(bad, 0, f"csv {units}: every value")


def check_malformed(t, w):
    """Station tables and coil calibrations that are not as they should be: exit 2 and one line,
    before anything is written."""
    b = w.folder("malformed")
    w.sh(b, "$K7SYNTH --out . --channels 1 --records 1 --scans 1 >/dev/null && mkdir out coils "
            "folder.csv")
    head = "station,line,latitude,longitude,elevation,declination\n"
    stations = [
        ("no header", "", "line 1: no header row (station,latitude,longitude,elevation,...)"),
        ("missing column", "station,latitude,longitude\n101,1,2\n",
         "line 1, column elevation: missing from the header"),
        ("column twice", "station,latitude,longitude,elevation,Station\n",
         "line 1, column station: named twice in the header"),
        ("not a number", head + "101,,abc,2,3,\n", 'line 2, column latitude: "abc" is not a number'),
        # A field is shown whole in the message, its odd bytes as \xhh: a NUL cuts nothing.
        ("a NUL in a number", head + "101,,4\x005,2,3,\n",
         'line 2, column latitude: "4\\x005" is not a number'),
        ("a NUL in a column named twice", "station,latitude,longitude,elevation,x\x00,X\x00\n",
         "line 1, column x\\x00: named twice in the header"),
        ("NaN", head + "101,,nan,2,3,\n", 'line 2, column latitude: "nan" is not a number'),
        ("latitude above 90", head + "101,,90.5,2,3,\n",
         "line 2, column latitude: 90.5 is not within -90 to 90"),
        ("longitude below -180", head + "101,,0,-180.25,3,\n",
         "line 2, column longitude: -180.25 is not within -180 to 180"),
        ("declination above 180", head + "101,,0,0,3,181\n",
         "line 2, column declination: 181 is not within -180 to 180"),
        ("elevation empty", head + "101,,0,0,,\n", "line 2, column elevation: empty, a number is needed"),
        ("station not whole", head + "101.5,,0,0,1,\n", "line 2, column station: not a whole number"),
        ("station above 99999", head + "100000,,0,0,1,\n",
         "line 2, column station: 100000 is not within 0 to 99999"),
        ("line counted past a quoted line break", "station,site,latitude,longitude,elevation\n"
         "101,\"two\nlines\",0,0,1\n102,x,0,0,1e999\n",
         'line 4, column elevation: "1e999" is not a number'),
        ("quote never closed", head + "101,\"L1,0,0,1,\n",
         "line 2: a quoted field opened here is never closed"),
        ("same station and line twice", head + "101,L1,0,0,1,\n101,L2,0,0,1,\n101,L1,1,1,1,\n",
         "line 4, column line: station 101 on line L1 has a row already, at line 2: two rows "
         "would match one recording"),
        ("same line with a NUL twice", head + "101,L\x001,0,0,1,\n101,L\x001,1,1,1,\n",
         "line 3, column line: station 101 on line L\\x001 has a row already, at line 2: two rows "
         "would match one recording"),
        ("same station twice", head + "101,,0,0,1,\n102,,0,0,1,\n101,,1,1,1,\n",
         "line 4, column station: station 101 has a row already, at line 2 (for every line): "
         "two rows would match one recording"),
        ("a line besides every line", head + "101,,0,0,1,\n101,L1,1,1,1,\n",
         "line 3, column line: station 101 on line L1 has a row already, at line 2 (for every "
         "line): two rows would match one recording"),
    ]
    coils = [
        ("coil: frequency not rising", "frequency,amplitude,phase\n1,1,0\n1,2,0\n",
         "line 3, column frequency: 1 does not rise above 1"),
        ("coil: amplitude 0", "frequency,amplitude,phase\n1,0,0\n",
         "line 2, column amplitude: 0 is not above 0"),
        ("coil: phase beyond 360", "frequency,amplitude,phase\n1,1,361\n",
         "line 2, column phase: 361 is not within -360 to 360"),
        ("coil: no phase column", "frequency,amplitude\n1,1\n",
         "line 1, column phase: missing from the header"),
        ("coil: a NUL as a number", "frequency,amplitude,phase\n1,\x00,0\n",
         'line 2, column amplitude: "\\x00" is not a number'),
        ("coil: no rows", "frequency,amplitude,phase\n",
         "line 2: a header row (frequency,amplitude,phase) and at least one row are needed"),
        ("coil: a header whose first line cannot be read", '"frequency,amplitude,phase\n1,1,0\n',
         "line 1: a quoted field opened here is never closed"),
    ]
    # A file of the folder whose header names some of the columns is a table, whatever its name.
    coil_files = [
        ("coil: notes naming a column", "notes.csv", "Frequency,remark\n1,swapped\n",
         "line 1, column amplitude: missing from the header"),
    ]
    sep = "\\" if w.wine else "/"  # k7.exe joins the folder and the name as Windows does
    good = os.path.join(b, "good.csv")
    write_stations(good, head + "101,,0,0,1,\n")
    cases = []
    for name, content, line in stations:
        path = os.path.join(b, "s.csv")
        cases.append((name, path, content, ["--stations", "s.csv"], f"s.csv: {line}"))
    for name, file, content, line in [(n, "2310.csv", c, l) for n, c, l in coils] + coil_files:
        path = os.path.join(b, "coils", file)
        cases.append((name, path, content, ["--stations", "good.csv", "--coil-calibration", "coils"],
                      f"coils{sep}{file}: {line}"))
    cases += [
        ("no such file", None, None, ["--stations", "nothere.csv"],
         "nothere.csv: no such file, or not a regular file that can be read"),
        ("a folder in its place", None, None, ["--stations", "folder.csv"],
         "folder.csv: no such file, or not a regular file that can be read"),
        ("no such calibration folder", None, None, ["--coil-calibration", "nowhere"],
         "nowhere: no such folder"),
    ]
    if not w.wine:
        w.sh(b, "mkfifo fifo.csv")
        cases.append(("a FIFO in its place (never waited on)", None, None, ["--stations", "fifo.csv"],
                      "fifo.csv: no such file, or not a regular file that can be read"))
    for name, path, content, options, line in cases:
        if path is not None:
            write_stations(path, content)
        for to in ("mseed", "csv"):
            status, out, err = w.run(b, ["export", "S01.mtb", "--to", to, "--out", "out"] + options)
            t.equal((status, out, err), (2, "", f"k7: {line}\n"), f"{name} ({to})")
        if path is not None and "coils" in path:
            os.remove(path)
    t.equal(os.listdir(os.path.join(b, "out")), [], "malformed tables: nothing written")


def check_valid_text(t, w, schema):
    """A recording per row of TEXT_CASES, its line name ("L" + the row's bytes + ".") and its
    station table row's site name ("S" + the bytes + ".") holding the row's bytes."""
    v = w.folder("text")
    made = text_recordings(w, v)
    table, lines, at = b"station,latitude,longitude,elevation,site\n", [], 2
    for (_, station, _, _), (_, data, _) in zip(made, TEXT_CASES):
        table += b'%d,1,2,3,"S%s."\n' % (station, data)
        lines.append(at)
        at += 1 + data.count(b"\n")
    with open(os.path.join(v, "stations.csv"), "wb") as f:
        f.write(table)
    w.sh(v, "mkdir out")
    status, out, err = w.run(v, ["export"] + [m[0] + ".mtb" for m in made] +
                             ["--to", "mseed", "--out", "out", "--stations", "stations.csv",
                              "--network", "K7"])
    t.equal(status, 0, f"texts: exit 0 ({err!r})")
    sep = "\\" if w.wine else "/"
    notes = []
    for (name, station, line, written), (label, data, want), row in zip(made, TEXT_CASES, lines):
        xml = os.path.join(v, "out", name + ".xml")
        if not os.path.exists(xml):
            t.check(False, f"texts: {label}: {name}.xml written")
            continue
        schema_check(t, schema, xml, f"texts: {label}")
        try:
            sta = ET.parse(xml).getroot().find(NS + "Network").find(NS + "Station")
        except ET.ParseError as e:
            t.check(False, f"texts: {label}: {name}.xml is XML ({e})")
            continue
        t.equal((text(sta, "Description"), text(sta, "Site/Name")),
                (f"Melvane K7 recording: line {written}, station {station}", f"S{want}."),
                f"texts: {label}: the line name and the site name")
        if written.encode() != line:
            notes.append(f"k7: out{sep}{name}.xml: {REPLACED}the line name of {name}.mtb "
                         f'"{quoted(line)}" and the site name of stations.csv line {row} '
                         f'"{quoted(b"S" + data + b".")}"')
    t.equal(err.splitlines(), notes, "texts: one line per document that holds a U+FFFD, naming both texts")


def rewrite_station(db, mode, stop):
    """Sets the station to 1203 and 1204 in turn, one transaction each, until `stop` is set."""
    con = sqlite3.connect(db, isolation_level=None, timeout=30)
    con.execute("PRAGMA journal_mode=%s" % ("WAL" if mode == "wal" else "DELETE"))
    number = 0
    while not stop.is_set():
        number += 1
        con.execute("UPDATE stationInfo SET station = ?", (1203 + number % 2,))
    con.close()


def check_under_writer(t, w, schema):
    f = w.folder("writer")
    w.sh(f, "$K7SYNTH --out . --name S01 --records 3 >/dev/null")
    write_stations(os.path.join(f, "stations.csv"),
                   "station,latitude,longitude,elevation\n1203,10,20,30\n1204,-10,-20,-30\n")
    db = os.path.join(f, "S01.mtb")
    writer_reasons = ("database is locked by a program writing it",
                      "database changed while it was read")
    for mode in ("wal", "delete"):
        stop = threading.Event()
        writer = threading.Thread(target=rewrite_station, args=(db, mode, stop))
        writer.start()
        time.sleep(0.1)
        exported = 0
        last_xml = None
        try:
            for run in range(12):
                out = f"out_{mode}_{run}"
                os.makedirs(os.path.join(f, out))
                status, said, err = w.run(f, ["export", "S01.mtb", "--to", "mseed", "--out", out,
                                           "--stations", "stations.csv", "--jobs", "5",
                                           "--network", "K7"])
                label = f"under a writer ({mode}), run {run}"
                files = sorted(os.listdir(os.path.join(f, out)))
                if status != 0:
                    t.check(status == 1 and files == [] and
                            any(f"S01.mtb: skipped: {r}" in said for r in writer_reasons),
                            f"{label}: exit 0, or the recording skipped for a writer and nothing "
                            f"written: exit {status}, {said!r}, {err!r}, {files}")
                    continue
                exported += 1
                stations = set()
                for name in files:
                    if name.endswith(".mseed"):
                        stations |= {code[1] for code in mseed_codes(os.path.join(f, out, name))}
                xml = os.path.join(f, out, "S01.xml")
                station = ET.parse(xml).getroot().find(NS + "Network").find(NS + "Station")
                stations.add(station.get("code"))
                last_xml = xml
                latitude = {"1203": "10", "1204": "-10"}.get(station.get("code"))
                t.check(len(stations) == 1 and text(station, "Latitude") == latitude,
                        f"{label}: every stream and the StationXML of one station: {stations}, "
                        f"latitude {text(station, 'Latitude')}")
        finally:
            stop.set()
            writer.join()
        t.check(exported > 0, f"under a writer ({mode}): at least one run exported")
        if last_xml:
            schema_check(t, schema, last_xml, f"under a writer ({mode})")

    # A lock held for 40 ms just as inspect starts: waited out, the row read as stored.
    con = sqlite3.connect(db, isolation_level=None)
    con.execute("PRAGMA journal_mode=DELETE")
    station = con.execute("SELECT station FROM stationInfo").fetchone()[0]
    for run in range(5):
        con.execute("BEGIN EXCLUSIVE")
        inspect = subprocess.Popen(w.k7 + ["inspect", "S01.mtb"], cwd=f, env=w.env,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        time.sleep(0.04)
        con.execute("COMMIT")
        out, err = inspect.communicate()
        out = out.decode("utf-8", "replace")
        t.check(inspect.returncode == 0 and "imported whole" in out
                and f"station {station}," in out and "row of NULLs" not in out,
                f"a 40 ms lock before inspect, run {run}: the row as stored: "
                f"{inspect.returncode}, {out[:300]!r}, {err!r}")
    con.close()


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
    check_matching(t, w, args.schema)
    check_response(t, w, args.schema)
    check_malformed(t, w)
    check_valid_text(t, w, args.schema)
    check_under_writer(t, w, args.schema)
    return t.finish("k7 StationXML")


if __name__ == "__main__":
    sys.exit(main())
