#!/usr/bin/python3
"""k7 inspect on damaged recordings and on wrong arguments.

Usage: inspect_test.py --k7 "CMD" --k7synth PATH --work DIR --expected FILE

- The exact report of a damaged recording, a recording with missing bands and two databases that
  are no recording, as written by hand in FILE.
- JSON fields for a table of damaged recordings: where and why each band ended.
- Exit statuses: 0 imported whole, 1 anything not, 2 a wrong command line or an unusable
  argument (with one line on standard error and nothing on standard output).
"""
import argparse
import json
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from k7_test_lib import Failures, Work  # noqa: E402

COLUMNS = ("lineName, station, exAzimuth, exLength, exAC, exDC, exRes, eyLength, eyAC, eyDC, eyRes, "
           "hxSensorSN, hySensorSN, hzSensorSN, channel1Type, channel2Type, channel3Type, "
           "channel4Type, eGain, hGain, startGPSTime")

# Two channels, three records of 3 scans in every band: each record is 64 + 24 = 88 bytes.
PLAIN = "$K7SYNTH --out . --channels 2 --records 3 --scans 3"

# name, setup, exit status, {JSON path: value}. Paths: "b1" is band 1's object, "row" the stored
# station row, "station" the station stage's answer; "b1.end.found" and so on.
CASES = [
    ("whole", PLAIN, 0, {
        "complete": True, "b1.end.reason": "end_of_file", "b1.recordsDelivered": 3,
        "b1.bytesImported": 264, "b1.size": 264, "b5.scans": 9, "b1.end.record": None}),
    ("header_cut_after_1_byte", PLAIN + " --truncate 5:89", 1, {
        "b1.end.reason": "short_header", "b1.end.record": 2, "b1.end.offset": 88,
        "b1.end.field": "headerBytes", "b1.end.found": 1, "b1.end.expected": 64,
        "b1.recordsDelivered": 1, "b1.bytesImported": 88, "b2.end.reason": "end_of_file"}),
    ("header_cut_1_byte_short", PLAIN + " --truncate 4:239", 1, {
        "b2.end.reason": "short_header", "b2.end.record": 3, "b2.end.offset": 176,
        "b2.end.found": 63, "b2.end.expected": 64}),
    ("block_cut_1_byte_short", PLAIN + " --cut 3:1", 1, {
        "b3.end.reason": "block_beyond_file", "b3.end.record": 3, "b3.end.offset": 176,
        "b3.end.field": "dataBlockBytes", "b3.end.found": 24, "b3.end.expected": 23,
        "b3.recordsDelivered": 2, "b3.scans": 6}),
    ("block_entirely_cut", PLAIN + " --truncate 2:64", 1, {
        "b4.end.reason": "block_beyond_file", "b4.end.record": 1, "b4.end.offset": 0,
        "b4.end.found": 24, "b4.end.expected": 0, "b4.recordsDelivered": 0}),
    ("regular_index_mismatch", PLAIN + " --patch 1:2:recordIndex=9", 1, {
        "b5.end.reason": "sequence_mismatch", "b5.end.record": 3, "b5.end.offset": 176,
        "b5.end.field": "recordIndex", "b5.end.found": 9, "b5.end.expected": 2}),
    # A boundary record (2 scans: 64 + 16 = 80 bytes) must carry -1; the regular record after it
    # counts it toward its position.
    ("boundary_index_mismatch", PLAIN + " --boundary 1:2:1 --patch 2:1:recordIndex=1", 1, {
        "b4.end.reason": "sequence_mismatch", "b4.end.record": 2, "b4.end.offset": 88,
        "b4.end.found": 1, "b4.end.expected": -1,
        "b4.marks": [{"record": 1, "seconds": 1557657000, "utc": "2019-05-12T10:30:00Z", "flag": 0}]}),
    ("index_after_boundary", PLAIN + " --boundary 1:2:1 --patch 1:2:recordIndex=1", 1, {
        "b5.end.reason": "sequence_mismatch", "b5.end.record": 3, "b5.end.offset": 168,
        "b5.end.found": 1, "b5.end.expected": 2,
        "b5.marks": [{"record": 1, "seconds": 1557657000, "utc": "2019-05-12T10:30:00Z", "flag": 0},
                     {"record": 2, "seconds": 1557657001, "utc": "2019-05-12T10:30:01Z", "flag": 1}],
        "b1.marks": [{"record": 2, "seconds": 1557657001, "utc": "2019-05-12T10:30:01Z", "flag": 1}],
        "b1.end.reason": "end_of_file", "b1.scans": 8}),
    ("channel_mismatch", PLAIN + " --patch 5:2:channelCount=3", 1, {
        "b1.end.reason": "channel_mismatch", "b1.end.record": 3, "b1.end.offset": 176,
        "b1.end.field": "channelCount", "b1.end.found": 3, "b1.end.expected": 2,
        "registered": True}),
    ("channel_count_reads_negative", PLAIN + " --patch 5:0:channelCount=200", 1, {
        "b1.end.found": -56, "b1.end.expected": 2, "registered": False,
        "b2.end.reason": "end_of_file"}),
    ("missing_bands", PLAIN + " --missing 5 --missing 1", 1, {
        "b1.end.reason": "file_missing", "b1.present": False, "b1.size": None,
        "b1.end.record": None, "b1.file": "S01.RTS5", "b5.end.reason": "file_missing",
        "b2.end.reason": "end_of_file", "registered": False, "complete": False}),
    ("null_columns", PLAIN + " && sqlite3 S01.mtb \"UPDATE stationInfo SET lineName = NULL, "
     "eyRes = NULL, hGain = NULL\"", 0, {
        "complete": True, "row.lineName": None, "row.eyRes": None, "row.hGain": None,
        "row.station": 101, "row.startGPSTime": "2019-05-12 10:30:00", "header.line": ""}),
    # The row as stored: 64-bit numbers, where the host receives their low 32 bits.
    ("station_2_40", PLAIN + " && sqlite3 S01.mtb \"UPDATE stationInfo SET station = "
     "1099511627776\"", 0, {"row.station": 1099511627776, "header.station": 0}),
    ("station_2_32_and_1203", PLAIN + " && sqlite3 S01.mtb \"UPDATE stationInfo SET station = "
     "4294968499\"", 0, {"row.station": 4294968499, "header.station": 1203}),
    ("endless_view", "sqlite3 S01.mtb \"CREATE VIEW stationInfo AS WITH RECURSIVE n(x) AS "
     "(SELECT 1 UNION ALL SELECT x+1 FROM n) SELECT x AS lineName, x AS station, x AS exAzimuth, "
     "x AS exLength, x AS exAC, x AS exDC, x AS exRes, x AS eyLength, x AS eyAC, x AS eyDC, "
     "x AS eyRes, x AS hxSensorSN, x AS hySensorSN, x AS hzSensorSN, 1 AS channel1Type, "
     "x AS channel2Type, x AS channel3Type, x AS channel4Type, x AS eGain, x AS hGain, "
     "x AS startGPSTime FROM n WHERE x < 0\"", 1, {
        "skipped": "the station query ran past its work budget",
        "stationRead.result": "over_budget", "stationRow": None,
        "stationRead.sqliteMessage": "interrupted", "bands": [], "header": None}),
    ("no_table", "sqlite3 S01.mtb \"CREATE TABLE other(a)\"", 1, {
        "skipped": "station query cannot be prepared", "stationRead.result": "prepare_failed",
        "stationRead.sqliteMessage": "no such table: stationInfo", "header": None}),
    ("missing_column", "sqlite3 S01.mtb \"CREATE TABLE stationInfo(" +
     COLUMNS.replace(", startGPSTime", "") + ")\"", 1, {
        "stationRead.result": "prepare_failed",
        "stationRead.sqliteMessage": "no such column: startGPSTime"}),
    ("empty_table", "sqlite3 S01.mtb \"CREATE TABLE stationInfo(" + COLUMNS + ")\"", 1, {
        "stationRead.result": "no_row", "stationRead.sqliteMessage": None, "stationRow": None}),
    ("no_channel", PLAIN + " && sqlite3 S01.mtb \"UPDATE stationInfo SET channel1Type = 0, "
     "channel2Type = -1\"", 1, {
        "stationRead.result": "read", "row.channel2Type": -1, "header.channels": [],
        "bands": []}),
]


def lookup(doc, path):
    rec = doc["recordings"][0]
    first, *rest = path.split(".")
    if first[0] == "b" and first[1:].isdigit():
        node = rec["bands"][int(first[1:]) - 1]
    elif first == "row":
        node = rec["stationRow"]
    else:
        node = rec[first]
    for key in rest:
        node = node[key]
    return node


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--k7", required=True)
    ap.add_argument("--k7synth", required=True)
    ap.add_argument("--work", required=True)
    ap.add_argument("--expected", required=True)
    args = ap.parse_args()
    w = Work(args.k7, args.k7synth, args.work)
    t = Failures()

    # ---- the reports written by hand ----
    d = w.folder("damaged")
    w.sh(d, "$K7SYNTH --out . --channels 2 --records 2 --scans 3 --truncate 5:98 --truncate 4:162 "
            "--truncate 3:0 --patch 2:0:channelCount=200 --patch 1:1:recordIndex=5 >/dev/null")
    w.sh(d, "$K7SYNTH --out . --name M01 --channels 4 --records 1 --scans 2 --bands 42 >/dev/null")
    w.sh(d, f"sqlite3 empty.mtb \"CREATE TABLE stationInfo({COLUMNS})\"")
    w.sh(d, "echo 'no database' > junk.mtb")
    before = sorted(os.listdir(d))
    status, out, err = w.run(d, ["inspect", "S01.mtb", "M01.mtb", "empty.mtb", "junk.mtb"])
    with open(args.expected, encoding="utf-8") as f:
        expected = f.read()
    t.equal(status, 1, "damaged: exit status")
    if out != expected:
        with open(os.path.join(d, "actual.txt"), "w", encoding="utf-8") as f:
            f.write(out)
        subprocess.run(["diff", "-u", args.expected, os.path.join(d, "actual.txt")])
    t.check(out == expected, "damaged: the report as written by hand")
    t.equal(err, "", "damaged: nothing on standard error")
    t.equal(sorted(os.listdir(d)), before, "damaged: no file created or removed")

    # ---- JSON fields of the table ----
    for name, setup, want_status, checks in CASES:
        c = w.folder(name)
        w.sh(c, setup + " >/dev/null")
        status, out, err = w.run(c, ["inspect", "--json", "S01.mtb"])
        t.equal(status, want_status, f"{name}: exit status")
        try:
            doc = json.loads(out)
        except json.JSONDecodeError as e:
            t.check(False, f"{name}: not JSON ({e}): {out[:200]}")
            continue
        t.equal(doc["complete"], want_status == 0, f"{name}: complete")
        for path, value in checks.items():
            try:
                got = lookup(doc, path)
            except (KeyError, IndexError, TypeError) as e:
                t.check(False, f"{name}: {path} missing ({e!r})")
                continue
            t.equal(got, value, f"{name}: {path}")
        # The text report says the same ending sentence as the JSON.
        status_text, text, _ = w.run(c, ["inspect", "S01.mtb"])
        t.equal(status_text, want_status, f"{name}: exit status of the text report")
        for band in doc["recordings"][0]["bands"]:
            t.check("    ended: " + band["end"]["description"] + "\n" in text,
                    f"{name}: band {band['band']} ended as in the JSON")

    # ---- a folder: every .mtb in name order, exit 1 when one of them is not whole ----
    f = w.folder("folder")
    w.sh(f, "$K7SYNTH --out . --name b --channels 1 --records 1 --scans 1 >/dev/null && "
            "$K7SYNTH --out . --name C --channels 1 --records 1 --scans 1 >/dev/null && "
            "mv C.mtb C.MTB && $K7SYNTH --out . --name a --channels 1 --records 1 --scans 1 "
            "--missing 3 >/dev/null && mkdir d.mtb")
    status, out, err = w.run(w.root, ["inspect", "--json", "folder"])
    doc = json.loads(out)
    names = [r["path"].replace("\\", "/").split("/")[-1] for r in doc["recordings"]]
    t.equal(names, ["C.MTB", "a.mtb", "b.mtb"], "folder: recordings in name order")
    t.equal([r["complete"] for r in doc["recordings"]], [True, False, True], "folder: complete")
    t.equal(status, 1, "folder: exit status")
    status, out, err = w.run(f, ["inspect", "C.MTB", "b.mtb"])
    t.equal(status, 0, "two whole recordings: exit status")

    # ---- wrong arguments: one line on standard error, nothing else, exit 2 ----
    b = w.folder("bad")
    w.sh(b, "mkdir empty && mkdir other && touch other/notes.txt && "
            "$K7SYNTH --out . --channels 1 --records 1 --scans 1 >/dev/null && "
            "ln -s nowhere.mtb dangling.mtb")
    bad = [
        ("nonexistent", ["inspect", "S01.mtb", "nothere.mtb"], "nothere.mtb: no such file or folder"),
        ("dangling link", ["inspect", "dangling.mtb"], "dangling.mtb: no such file or folder"),
        ("empty folder", ["inspect", "empty"], "empty: no .mtb recording in this folder"),
        ("folder without recordings", ["inspect", "other"], "other: no .mtb recording in this folder"),
        ("no argument", ["inspect"], None),
        ("unknown option", ["inspect", "--bogus", "S01.mtb"], None),
        ("no subcommand", [], None),
    ]
    if not w.wine:
        w.sh(b, "mkfifo pipe.mtb")
        bad.append(("fifo", ["inspect", "pipe.mtb"], "pipe.mtb: not a regular file or folder"))
    prefix = ()
    if not w.wine:
        w.sh(b, "cp S01.mtb locked.mtb && chmod 000 locked.mtb && chmod o+rx . ..")
        if os.geteuid() == 0:
            prefix = ("setpriv", "--reuid=65534", "--regid=65534", "--clear-groups")
        bad.append(("unreadable file", ["inspect", "locked.mtb"],
                    "locked.mtb: cannot be read: permission denied or locked"))
    before = sorted(os.listdir(b))
    for name, argv, line in bad:
        status, out, err = w.run(b, argv, prefix if name == "unreadable file" else ())
        t.equal(status, 2, f"{name}: exit status")
        t.equal(out, "", f"{name}: nothing on standard output")
        t.check(err.count("\n") == 1 and err.startswith("k7: "), f"{name}: one line: {err!r}")
        if line is not None:
            t.equal(err, f"k7: {line}\n", f"{name}: the line")
    t.equal(sorted(os.listdir(b)), before, "wrong arguments: no file created or removed")

    # ---- help for every subcommand ----
    for sub in ["inspect", "export", "plot"]:
        status, out, err = w.run(b, [sub, "--help"])
        t.check(status == 0 and sub in out and "--" in out, f"{sub} --help")
    return t.finish("k7 inspect")


if __name__ == "__main__":
    sys.exit(main())
