#!/usr/bin/python3
"""k7 inspect on damaged recordings and on wrong arguments.

Usage: inspect_test.py --k7 "CMD" --k7synth PATH --pyxhost PATH --work DIR --expected FILE

- The exact report of a damaged recording, a recording with missing bands and two databases that
  are no recording, as written by hand in FILE.
- JSON fields for a table of damaged recordings: where and why each band ended.
- Segments in time: the recording of odd records (a gap in bands 4 and 5, an overlap in band 2)
  listed exactly, in text and JSON; the demo without a gap or an overlap, every band's segment
  starts the host's own (pyxhost's registration and marks) and its scans the host's blocks;
  --clock-offset moving every time but the host's.
- Texts: a line name holding each row of TEXT_CASES, in a document that is UTF-8 and JSON (its
  strings escaped as JSON has them) with the text as the row says, and one line on standard error
  per recording whose object holds a U+FFFD in place of something, naming each string's field
  and its text as it was.
- Exit statuses: 0 imported whole, 1 anything not, 2 a wrong command line or an unusable
  argument (with one line on standard error and nothing on standard output).
"""
import argparse
import datetime
import json
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from k7_test_lib import REPLACED, TEXT_CASES, Failures, Work, quoted, text_recordings  # noqa: E402

COLUMNS = ("lineName, station, exAzimuth, exLength, exAC, exDC, exRes, eyLength, eyAC, eyDC, eyRes, "
           "hxSensorSN, hySensorSN, hzSensorSN, channel1Type, channel2Type, channel3Type, "
           "channel4Type, eGain, hGain, startGPSTime")

# Two channels, three records of 3 scans in every band: each record is 64 + 24 = 88 bytes.
PLAIN = "$K7SYNTH --out . --channels 2 --records 3 --scans 3"

# name, setup, exit status, {JSON path: value}. Paths: "b1" is band 1's object, "h1.marks" the
# marks the host receives for band 1, "row" the stored station row, "station" the station stage's
# answer; "b1.end.found" and so on.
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
        "h4.marks": [{"record": 1, "seconds": 1557657000, "utc": "2019-05-12T10:30:00Z", "flag": 0}]}),
    ("index_after_boundary", PLAIN + " --boundary 1:2:1 --patch 1:2:recordIndex=1", 1, {
        "b5.end.reason": "sequence_mismatch", "b5.end.record": 3, "b5.end.offset": 168,
        "b5.end.found": 1, "b5.end.expected": 2,
        "h5.marks": [{"record": 1, "seconds": 1557657000, "utc": "2019-05-12T10:30:00Z", "flag": 0},
                     {"record": 2, "seconds": 1557657001, "utc": "2019-05-12T10:30:01Z", "flag": 1}],
        "h1.marks": [{"record": 2, "seconds": 1557657001, "utc": "2019-05-12T10:30:01Z", "flag": 1}],
        "b1.end.reason": "end_of_file", "b1.scans": 8}),
    ("channel_mismatch", PLAIN + " --patch 5:2:channelCount=3", 1, {
        "b1.end.reason": "channel_mismatch", "b1.end.record": 3, "b1.end.offset": 176,
        "b1.end.field": "channelCount", "b1.end.found": 3, "b1.end.expected": 2,
        "host.registered": True}),
    ("channel_count_reads_negative", PLAIN + " --patch 5:0:channelCount=200", 1, {
        "b1.end.found": -56, "b1.end.expected": 2, "host.registered": False,
        "b2.end.reason": "end_of_file"}),
    ("missing_bands", PLAIN + " --missing 5 --missing 1", 1, {
        "h1.marks": [{"record": None, "seconds": 1557657000, "utc": "2019-05-12T10:30:00Z", "flag": 0}],
        "b1.segments": [], "b1.gaps": [],
        "b1.end.reason": "file_missing", "b1.present": False, "b1.size": None,
        "b1.end.record": None, "b1.file": "S01.RTS5", "b5.end.reason": "file_missing",
        "b2.end.reason": "end_of_file", "host.registered": False, "complete": False}),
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
    elif first[0] == "h" and first[1:].isdigit():
        band = int(first[1:])
        node = {"marks": [{k: v for k, v in m.items() if k != "band"}
                          for m in rec["host"]["marks"] if m["band"] == band]}
    elif first == "row":
        node = rec["stationRow"]
    else:
        node = rec[first]
    for key in rest:
        node = node[key]
    return node


# The odd-records preset's bands as the time model places them, written by hand: 120 records of
# 1 s (15 Hz), 60 of 2 s (150 Hz), 20 of 1 s (2400 Hz), 16 of 0.1 s (24 kHz) and 16 of 0.025 s
# (192 kHz), each with a boundary record of half the scans half way through, whose mark lies at
# its position in seconds.
ODD_BANDS = """\
  band 1 (15 Hz): S01.RTS5, 36,352 bytes
    delivered 120 records, 1,792 scans, 119.466666667 s; 36,352 of 36,352 bytes imported
    2 segments, 2019-05-12 10:30:00 UTC to 2019-05-12 10:31:59.466666667 UTC: no gap; no overlap
    ended: end of file after record 120: every byte imported
  band 2 (150 Hz): S01.RTS4, 289,440 bytes
    delivered 60 records, 17,850 scans, 119 s; 289,440 of 289,440 bytes imported
    2 segments, 2019-05-12 10:30:00 UTC to 2019-05-12 10:31:29 UTC: no gap; 1 overlap of 30 s
    overlap between segments 1 and 2 at record 31: 2019-05-12 10:30:30 UTC to 2019-05-12 10:31:00 UTC, 30 s, 4,500 samples
    ended: end of file after record 60: every byte imported
  band 3 (2400 Hz): S01.RTS3, 750,080 bytes
    delivered 20 records, 46,800 scans, 19.5 s; 750,080 of 750,080 bytes imported
    2 segments, 2019-05-12 10:30:00 UTC to 2019-05-12 10:30:19.5 UTC: no gap; no overlap
    ended: end of file after record 20: every byte imported
  band 4 (24 kHz): S01.RTS2, 596,224 bytes
    delivered 16 records, 37,200 scans, 1.55 s; 596,224 of 596,224 bytes imported
    2 segments, 2019-05-12 10:30:00 UTC to 2019-05-12 10:30:08.75 UTC: 1 gap of 7.2 s; no overlap
    gap between segments 1 and 2 at record 9: 2019-05-12 10:30:00.8 UTC to 2019-05-12 10:30:08 UTC, 7.2 s, 172,800 samples
    ended: end of file after record 16: every byte imported
  band 5 (192 kHz): S01.RTS1, 1,191,424 bytes
    delivered 16 records, 74,400 scans, 0.3875 s; 1,191,424 of 1,191,424 bytes imported
    2 segments, 2019-05-12 10:30:00 UTC to 2019-05-12 10:30:08.1875 UTC: 1 gap of 7.8 s; no overlap
    gap between segments 1 and 2 at record 9: 2019-05-12 10:30:00.2 UTC to 2019-05-12 10:30:08 UTC, 7.8 s, 1,497,600 samples
    ended: end of file after record 16: every byte imported
"""

T = "2019-05-12T10:30"
ODD_JSON = {
    "b1.gaps": [], "b1.overlaps": [], "b3.gaps": [], "b3.overlaps": [], "b2.gaps": [],
    "b2.overlaps": [{"segments": [1, 2], "record": 31, "fromUtc": T + ":30Z",
                     "toUtc": "2019-05-12T10:31:00Z", "seconds": 30.0, "samples": 4500}],
    "b4.gaps": [{"segments": [1, 2], "record": 9, "fromUtc": T + ":00.8Z", "toUtc": T + ":08Z",
                 "seconds": 7.2, "samples": 172800}],
    "b5.gaps": [{"segments": [1, 2], "record": 9, "fromUtc": T + ":00.2Z", "toUtc": T + ":08Z",
                 "seconds": 7.8, "samples": 1497600}],
    "b4.overlaps": [], "b5.overlaps": [],
    "b4.segments": [
        {"number": 1, "record": 1, "startUtc": T + ":00Z", "endUtc": T + ":00.8Z", "scans": 19200},
        {"number": 2, "record": 9, "startUtc": T + ":08Z", "endUtc": T + ":08.75Z", "scans": 18000}],
    "b2.segments": [
        {"number": 1, "record": 1, "startUtc": T + ":00Z", "endUtc": "2019-05-12T10:31:00Z",
         "scans": 9000},
        {"number": 2, "record": 31, "startUtc": T + ":30Z", "endUtc": "2019-05-12T10:31:29Z",
         "scans": 8850}],
}


def iso_seconds(text):
    """An ISO 8601 UTC text with up to nine decimals as (whole seconds since 1970, decimals)."""
    m = re.fullmatch(r"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d)(\.\d+)?Z", text)
    whole = datetime.datetime.strptime(m.group(1), "%Y-%m-%dT%H:%M:%S").replace(
        tzinfo=datetime.timezone.utc)
    return int(whole.timestamp()), m.group(2) or ""


def shifted(node, offset):
    """The document with every UTC text moved by `offset` seconds, the host's section as it is."""
    if isinstance(node, list):
        return [shifted(n, offset) for n in node]
    if not isinstance(node, dict):
        return node
    out = {}
    for k, v in node.items():
        if k == "host":
            out[k] = v
        elif isinstance(v, str) and k.lower().endswith("utc"):
            whole, frac = iso_seconds(v)
            moved = datetime.datetime.fromtimestamp(whole + offset, datetime.timezone.utc)
            out[k] = moved.strftime("%Y-%m-%dT%H:%M:%S") + frac + "Z"
        else:
            out[k] = shifted(v, offset)
    return out


def host_segments(lines):
    """Per band, the segments as the host receives them: [(start second, scans)], from
    pyxhost's registration, marks and blocks (a mark before any block gives the start)."""
    segments = {b: [] for b in range(1, 6)}
    band, current = 1, None
    for line in lines:
        m = re.match(r"RegisterSeries .*start=(-?\d+)", line)
        if m:
            current = [int(m.group(1)), 0, False]
            continue
        m = re.match(r"MarkSegment band=(\d) time=(-?\d+)", line)
        if m:
            if current is not None and current[2]:
                segments[band].append((current[0], current[1]))
            band, current = int(m.group(1)), [int(m.group(2)), 0, False]
            continue
        m = re.match(r"PutSamples channels=\d+ scans=(\d+)", line)
        if m and current is not None:
            current[1] += int(m.group(1))
            current[2] = True
    if current is not None and current[2]:
        segments[band].append((current[0], current[1]))
    return segments


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--k7", required=True)
    ap.add_argument("--k7synth", required=True)
    ap.add_argument("--pyxhost", required=True)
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

    # ---- texts that are not valid text: U+FFFD in their place, one line per recording ----
    v = w.folder("text")
    made = text_recordings(w, v)
    status, out, err = w.run(v, ["inspect", "--json"] + [m[0] + ".mtb" for m in made])
    t.equal(status, 0, "texts: exit status")
    t.check(not any(0xD800 <= ord(c) <= 0xDFFF for c in out), "texts: the document is UTF-8")
    try:
        recordings = json.loads(out)["recordings"]  # strict: no raw control character in a string
    except json.JSONDecodeError as e:
        t.check(False, f"texts: not JSON ({e})")
        recordings = []
    t.equal(len(recordings), len(made), "texts: every recording")
    notes = []
    for (name, _, line, written), (label, _, _), rec in zip(made, TEXT_CASES, recordings):
        t.equal((rec["stationRow"]["lineName"], rec["header"]["line"]), (written, written),
                f"texts: {label}: the stored line name and the header's")
        if written.encode() != line:
            notes.append(f'k7: {name}.mtb: inspect --json: {REPLACED}stationRow.lineName '
                         f'"{quoted(line)}" and header.line "{quoted(line)}"')
    t.equal(err.splitlines(), notes, "texts: one line per recording that holds a U+FFFD")

    # ---- segments in time: the odd records' gaps and overlap, exactly ----
    o = w.folder("odd")
    w.sh(o, "$K7SYNTH --preset odd-records --out . --name S01 >/dev/null")
    status, text, err = w.run(o, ["inspect", "S01.mtb"])
    t.equal(status, 0, "odd records: exit status")
    bands_text = text[text.find("  band 1 "):text.find("  host\n")]
    if bands_text != ODD_BANDS:
        print(bands_text)
    t.check(bands_text == ODD_BANDS, "odd records: every band's segments, gaps and overlap")
    status, out, err = w.run(o, ["inspect", "--json", "S01.mtb"])
    odd = json.loads(out)
    for path, value in ODD_JSON.items():
        t.equal(lookup(odd, path), value, f"odd records: {path}")
    # The host is spoken of in its own section only, which comes last.
    t.check("host" not in text[:text.find("  host\n")], "odd records: the host only in its section")
    t.check(list(odd["recordings"][0])[-1] == "host" and "registered" not in
            json.dumps({k: v for k, v in odd["recordings"][0].items() if k != "host"}),
            "odd records: the host only in its JSON section")
    # The host's section: the marks as it receives them, at T + r, the overlap's mark among them.
    t.check("    band 2 mark at record 31: 1557657030 = 2019-05-12 10:30:30 UTC, flag 1\n" in text,
            "odd records: the host's mark of the overlapping segment")

    # ---- --clock-offset: every time moved by exactly the offset, the host's section not ----
    for offset in (-18, 619315200):
        status, out, err = w.run(o, ["inspect", "--json", "--clock-offset", str(offset), "S01.mtb"])
        t.equal(status, 0, f"clock offset {offset}: exit status")
        moved = json.loads(out)
        want = shifted(odd, offset)
        want["recordings"][0]["header"]["clockOffset"] = offset
        t.check(moved == want, f"clock offset {offset}: every time moved, the host's the same")
    status, moved_text, err = w.run(o, ["inspect", "--clock-offset", "-18", "S01.mtb"])
    t.equal(moved_text[moved_text.find("  host\n"):], text[text.find("  host\n"):],
            "clock offset: the host's section as the host receives it")
    t.check("start 2019-05-12 10:29:42 UTC (startGPSTime read as UTC, corrected by -18 s)"
            in moved_text, "clock offset: the start and the correction said")
    status, out, err = w.run(o, ["inspect", "--clock-offset", "x", "S01.mtb"])
    t.check(status == 2 and out == "" and err.count("\n") == 1, "clock offset: not a number")
    # Decimal whatever leading zeros it has (never read as an octal number).
    for written, offset in (("010", 10), ("-0018", -18), ("+09", 9), ("000", 0)):
        status, out, err = w.run(o, ["inspect", "--json", "--clock-offset", written, "S01.mtb"])
        want = shifted(odd, offset)
        want["recordings"][0]["header"]["clockOffset"] = offset
        t.check(status == 0 and json.loads(out) == want,
                f"clock offset {written}: read as {offset}: {status}, {err!r}")

    # ---- the demo: no gap, no overlap, and every segment where the host's marks put it ----
    m = w.folder("demo")
    w.sh(m, "$K7SYNTH --demo --out . --name S01 >/dev/null")
    status, out, err = w.run(m, ["inspect", "--json", "S01.mtb"])
    t.equal(status, 0, "demo: exit status")
    demo = json.loads(out)["recordings"][0]
    host = subprocess.run([args.pyxhost, "import", "--folder", ".", "S01.mtb"], cwd=m,
                          capture_output=True, text=True, env=w.env)
    t.equal(host.returncode, 0, "demo: pyxhost's exit status")
    want = host_segments(host.stdout.splitlines())
    for band in demo["bands"]:
        b = band["band"]
        t.equal((band["gaps"], band["overlaps"]), ([], []), f"demo band {b}: no gap, no overlap")
        got = [(iso_seconds(s["startUtc"])[0], s["scans"]) for s in band["segments"]]
        t.check(all(iso_seconds(s["startUtc"])[1] == "" for s in band["segments"]),
                f"demo band {b}: segments start on whole seconds")
        t.equal(got, want[b], f"demo band {b}: segments at the host's marks with its blocks")
        ends = [s["endUtc"] for s in band["segments"][:-1]]
        starts = [s["startUtc"] for s in band["segments"][1:]]
        t.equal(ends, starts, f"demo band {b}: each segment ends where the next starts")
    t.equal([len(b["segments"]) for b in demo["bands"]], [1, 1, 2, 2, 2],
            "demo: the low bands continuous, the high ones in two bursts")
    t.equal([b["rate"] * 1.0 for b in demo["bands"]],
            [b["scans"] / (b["recordsDelivered"] - 0.5 * (len(b["segments"]) - 1))
             for b in demo["bands"]], "demo: records of one second, boundary records of half")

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
