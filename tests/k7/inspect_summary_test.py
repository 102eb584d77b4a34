#!/usr/bin/python3
"""k7 inspect --summary: one CSV line per recording for a field log.

Usage: inspect_summary_test.py --k7 "CMD" --k7synth PATH --work DIR

A folder of five recordings, the first four with bands of 2 records of 3 scans of 2 channels
(88 bytes a record): whole; damaged (band 2 cut inside its second record's header, band 5's
second record out of sequence, its station stored as 2^32 + 1203, which the host reads as 1203);
skipped (its table holds no row); one whose band 3 file is missing, whose band 5 file is empty
and whose line name holds a comma, double quotes and a line break (quoted as RFC 4180 has it);
and k7synth's odd records, with a gap in bands 4 and 5 and an overlap in band 2. The header and
every line exactly as written by hand; a single file; --summary with --json a usage error; the
README's example exactly what the demo recording gives.
Then a line name holding each row of TEXT_CASES: CSV that Python's csv module reads back with the
text as the row says, and one line on standard error per recording whose line holds a U+FFFD in
place of something, naming the column and the text as it was.
"""
import argparse
import csv
import io
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from k7_test_lib import REPLACED, TEXT_CASES, Failures, Work, quoted, text_recordings  # noqa: E402

HEADER = ("path,line,station,start,band1_seconds,band1_end,band1_gaps,band2_seconds,band2_end,"
          "band2_gaps,band3_seconds,band3_end,band3_gaps,band4_seconds,band4_end,band4_gaps,"
          "band5_seconds,band5_end,band5_gaps,skipped\n")
PLAIN = "$K7SYNTH --out . --channels 2 --records 2 --scans 3"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--k7", required=True)
    ap.add_argument("--k7synth", required=True)
    ap.add_argument("--work", required=True)
    args = ap.parse_args()
    w = Work(args.k7, args.k7synth, args.work)
    t = Failures()

    d = w.folder("field")
    w.sh(d, f"{PLAIN} --name A1 >/dev/null")
    w.sh(d, f"{PLAIN} --name B2 --truncate 4:100 --patch 1:1:recordIndex=5 >/dev/null && "
            "sqlite3 B2.mtb \"UPDATE stationInfo SET station = 4294968499\"")
    w.sh(d, f"{PLAIN} --name C3 >/dev/null && sqlite3 C3.mtb \"DELETE FROM stationInfo\"")
    w.sh(d, f"{PLAIN} --name D4 --missing 3 --truncate 1:0 >/dev/null && sqlite3 D4.mtb "
            "\"UPDATE stationInfo SET lineName = 'L7, \\\"north\\\"' || char(10) || 'ridge'\"")
    w.sh(d, "$K7SYNTH --preset odd-records --out . --name E5 >/dev/null")
    # Stored station values that are no 32-bit integer: the column holds what the host receives.
    stored = [("F6", "1099511627776", "0"), ("G7", "'12abc'", "12"), ("H8", "NULL", "0"),
              ("I9", "1203.7", "1203")]
    for name, value, _ in stored:
        w.sh(d, f"{PLAIN} --name {name} >/dev/null && "
                f"sqlite3 {name}.mtb \"UPDATE stationInfo SET station = {value}\"")
    sep = "\\" if w.wine else "/"
    start = "2019-05-12T10:30:00Z"
    none = "no gap; no overlap"
    lines = [
        f"field{sep}A1.mtb,L12,101,{start},0.4,whole,{none},0.04,whole,{none},0.0025,whole,{none},"
        f"0.00025,whole,{none},0.00003125,whole,{none},\n",
        # The station the host receives: 2^32 + 1203 read as 32 bits.
        f"field{sep}B2.mtb,L12,1203,{start},0.4,whole,{none},0.02,ended early,{none},0.0025,whole,"
        f"{none},0.00025,whole,{none},0.000015625,ended early,{none},\n",
        f"field{sep}C3.mtb" + "," * 19 + "stationInfo has no row\n",
        f"field{sep}D4.mtb,\"L7, \"\"north\"\"\nridge\",101,{start},0.4,whole,{none},0.04,whole,"
        f"{none},,missing,,0.00025,whole,{none},0,empty,,\n",
        # The odd records: an overlap in band 2, gaps in bands 4 and 5.
        f"field{sep}E5.mtb,L12-North,1203,{start},119.466666667,whole,{none},119,whole,"
        f"no gap; 1 overlap of 30 s,19.5,whole,{none},1.55,whole,1 gap of 7.2 s; no overlap,0.3875,"
        "whole,1 gap of 7.8 s; no overlap,\n",
    ] + [
        f"field{sep}{name}.mtb,L12,{host},{start},0.4,whole,{none},0.04,whole,{none},0.0025,whole,"
        f"{none},0.00025,whole,{none},0.00003125,whole,{none},\n"
        for name, _, host in stored
    ]
    before = sorted(os.listdir(d))
    status, out, err = w.run(w.root, ["inspect", "--summary", "field"])
    t.equal(status, 1, "folder: exit status")
    t.equal(out, HEADER + "".join(lines), "folder: the header and a line per recording")
    t.equal(err, "", "folder: nothing on standard error")
    t.equal(sorted(os.listdir(d)), before, "folder: no file created or removed")

    status, out, err = w.run(d, ["inspect", "A1.mtb", "--summary"])
    t.equal((status, out, err), (0, HEADER + lines[0].replace(f"field{sep}", ""), ""),
            "one whole file: exit status, header and line")

    status, out, err = w.run(d, ["inspect", "--summary", "--json", "A1.mtb"])
    t.equal(status, 2, "--summary with --json: exit status")
    t.equal(out, "", "--summary with --json: nothing on standard output")
    t.check(err.count("\n") == 1 and err.startswith("k7: ") and "--summary" in err,
            f"--summary with --json: one line: {err!r}")

    # The README's example: the demo recording's summary, exactly as k7 prints it.
    readme = open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "README.md"),
                  encoding="utf-8").read()
    block = readme.split("  $ k7 inspect S01.mtb --summary\n", 1)[1].split("  ```\n", 1)[0]
    example = "".join(line[2:] + "\n" for line in block.split("\n")[:-1])
    e = w.folder("demo")
    w.sh(e, "$K7SYNTH --demo --out . >/dev/null")
    status, out, err = w.run(e, ["inspect", "S01.mtb", "--summary"])
    t.equal((status, out, err), (0, example, ""), "the README's example on the demo recording")
    t.check(example.startswith(HEADER), "the README's example: the header")

    v = w.folder("text")
    made = text_recordings(w, v)
    status, out, err = w.run(v, ["inspect", "--summary"] + [m[0] + ".mtb" for m in made])
    t.equal(status, 0, "texts: exit status")
    t.check(not any(0xD800 <= ord(c) <= 0xDFFF for c in out), "texts: the summary is UTF-8")
    rows = list(csv.reader(io.StringIO(out, newline="")))
    t.equal(len(rows), 1 + len(made), "texts: the header and a row per recording")
    notes = []
    for (name, station, line, written), (label, _, _), row in zip(made, TEXT_CASES, rows[1:]):
        t.equal(row[:3], [f"{name}.mtb", written, str(station)], f"texts: {label}: path, line, station")
        if written.encode() != line:
            notes.append(f'k7: {name}.mtb: inspect --summary: {REPLACED}line "{quoted(line)}"')
    t.equal(err.splitlines(), notes, "texts: one line per recording that holds a U+FFFD")
    return t.finish("k7 inspect --summary")


if __name__ == "__main__":
    sys.exit(main())
