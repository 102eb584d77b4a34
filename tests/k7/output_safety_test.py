#!/usr/bin/python3
"""k7's outputs never harm what it reads or what is already there, and every way a run ends
leaves no temporary file.

Usage: output_safety_test.py --k7 "CMD" --k7synth PATH --work DIR

- An output onto a file of the recording being read (plot --out onto the .mtb, a band file, the
  -journal, -wal or -shm a reader would find; an export's name, miniSEED's or CSV's, hard-linked
  or symbolically linked to one):
  exit 2, one line, every input's SHA-256 the same, no file created.
- Outputs that exist: refused without --overwrite (the first named); with it the recording's
  whole set replaced and the stale names of an earlier set removed, nothing else touched.
- Two recordings whose names meet as the output folder compares them (case-insensitively under
  Windows): exit 2, one line, nothing written.
- A 238-character recording name exports; a name whose output name is too long is refused.
- SIGINT, SIGTERM, SIGHUP and SIGQUIT during a long export: no temporary file left.
- A recording's lines printed as soon as it and every earlier one are done.
- Whole-number options and a band file named for its recording: one short line, exit 2.
- --recursive: every .mtb below a folder in path order, a link to a folder not followed; a tree
  10,000 folders deep refused in one line naming the deepest folder reached.
- Outputs onto the tables the run reads (the station table, a coil calibration table; by name or
  through a hard link): exit 2, one line naming both, with --overwrite too, nothing touched.
"""
import argparse
import hashlib
import json
import os
import re
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from k7_test_lib import Failures, Work  # noqa: E402

BANDS = ["15Hz", "150Hz", "2400Hz", "24kHz", "192kHz"]


def digest(folder):
    """Every file of the folder (not below) with its SHA-256."""
    out = {}
    for name in sorted(os.listdir(folder)):
        path = os.path.join(folder, name)
        if os.path.isfile(path) and not os.path.islink(path):
            out[name] = hashlib.sha256(open(path, "rb").read()).hexdigest()
    return out


def listing(folder):
    return sorted(os.listdir(folder))


def writing(folder):
    """Whether a temporary file with bytes in it is in the folder (the output folder's probe, made
    and removed at the start, has none)."""
    for name in os.listdir(folder):
        try:
            if name.endswith(".part") and os.path.getsize(os.path.join(folder, name)) > 0:
                return True
        except FileNotFoundError:
            pass
    return False


def refused(t, w, cwd, argv, line, label, watch=()):
    """The run is refused: exit 2, nothing on standard output, exactly `line` (or one line when
    `line` is None), and every watched folder's files and bytes as before."""
    before = {f: (listing(f), digest(f)) for f in watch}
    status, out, err = w.run(cwd, argv)
    t.equal(status, 2, f"{label}: exit status")
    t.equal(out, "", f"{label}: nothing on standard output")
    if line is None:
        t.check(err.count("\n") == 1 and err.startswith("k7: "), f"{label}: one line: {err!r}")
    else:
        t.equal(err, f"k7: {line}\n", f"{label}: the line")
    for f in watch:
        t.equal((listing(f), digest(f)), before[f], f"{label}: {os.path.basename(f)} as it was")
    return err


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--k7", required=True)
    ap.add_argument("--k7synth", required=True)
    ap.add_argument("--work", required=True)
    args = ap.parse_args()
    # The deep tree of an earlier run cut short, which Python's rmtree cannot remove.
    subprocess.run(["rm", "-rf", os.path.join(args.work, "deep")], check=True)
    w = Work(args.k7, args.k7synth, args.work)
    t = Failures()
    sep = "\\" if w.wine else "/"
    # The position of k7synth's station, so that a miniSEED export writes its StationXML.
    stations = os.path.join(args.work, "stations.csv")
    with open(stations, "w", encoding="ascii") as f:
        f.write("station,latitude,longitude,elevation\n101,35.5,139.25,120\n")
    placed = ["--stations", stations, "--network", "K7"]

    # ---- outputs onto the files of the recording being read ----
    r = w.folder("onto_inputs")
    w.sh(r, "$K7SYNTH --out . --name REC --records 3 >/dev/null && mkdir out other "
            "&& ln REC.RTS3 other/linked && ln -s ../REC.mtb other/symlink")
    if not w.wine:  # plot is native only
        for out, verb in [("REC.mtb", "is"), ("REC.RTS1", "is"), ("REC.RTS5", "is"),
                          ("REC.mtb-journal", "would be"), ("REC.mtb-wal", "would be"),
                          ("REC.mtb-shm", "would be"), ("other/linked", "is"),
                          ("other/symlink", "is")]:
            target = {"other/linked": "REC.RTS3", "other/symlink": "REC.mtb"}.get(out, out)
            refused(t, w, r, ["plot", "REC.mtb", "--band", "1", "--out", out, "--overwrite"],
                    f"{out}: {verb} {target}, a file of the recording REC.mtb that this run reads; "
                    "choose another output", f"plot --out {out}", watch=(r, os.path.join(r, "other")))
        # A band file that does not exist yet is one a reader would find: refused too.
        w.sh(r, "mv REC.RTS2 REC.RTS2.away")
        refused(t, w, r, ["plot", "REC.mtb", "--band", "1", "--out", "REC.RTS2"],
                "REC.RTS2: would be REC.RTS2, a file of the recording REC.mtb that this run reads; "
                "choose another output", "plot --out a missing band file", watch=(r,))
        w.sh(r, "mv REC.RTS2.away REC.RTS2")
    # An export's output name that is a hard link to the recording's database, replaced with
    # --overwrite, would replace the database's bytes for every name of it.
    w.sh(r, "ln REC.mtb out/REC.xml")
    refused(t, w, r, ["export", "REC.mtb", "--to", "mseed", "--out", "out", "--overwrite"],
            f"out{sep}REC.xml: is REC.mtb, a file of the recording REC.mtb that this run reads; "
            "choose another output", "export onto a hard link of the .mtb", watch=(r, os.path.join(r, "out")))
    # An export's output name that is a symbolic link to a file of the recording: writing through
    # it would replace the recording's bytes. Wine follows a link of the Unix file system as the
    # file it points to, so k7.exe meets the same link.
    for folder, to, name, target in [("sym_mseed_mtb", "mseed", "REC.xml", "REC.mtb"),
                                     ("sym_mseed_band", "mseed", "REC.15Hz.mseed", "REC.RTS5"),
                                     ("sym_csv_mtb", "csv", "REC.15Hz.csv", "REC.mtb"),
                                     ("sym_csv_band", "csv", "REC.2400Hz.csv", "REC.RTS3")]:
        w.sh(r, f"mkdir {folder} && ln -s ../{target} {folder}/{name}")
        refused(t, w, r, ["export", "REC.mtb", "--to", to, "--out", folder, "--overwrite"],
                f"{folder}{sep}{name}: is {target}, a file of the recording REC.mtb that this run "
                "reads; choose another output", f"export --to {to} onto a symbolic link to {target}",
                watch=(r, os.path.join(r, folder)))

    # ---- outputs onto the tables the run reads ----
    # The station table and every coil calibration table are inputs as a recording's files are:
    # an output over one (the same name, or a hard link to it) is refused, --overwrite or not.
    tb = w.folder("onto_tables")
    w.sh(tb, "$K7SYNTH --out . --name REC --records 2 >/dev/null && mkdir named linked csv coils "
             "&& printf 'station,latitude,longitude,elevation\\n101,35.5,139.25,120\\n' > stations.csv "
             "&& cp stations.csv named/REC.xml && ln stations.csv linked/REC.xml "
             "&& printf 'frequency,amplitude,phase\\n1,1,0\\n' > csv/REC.15Hz.csv "
             "&& cp csv/REC.15Hz.csv coils/2310.csv && mkdir coil_linked "
             "&& ln coils/2310.csv coil_linked/REC.xml")
    rows = [
        ("the station table as the StationXML's name", ["--to", "mseed", "--out", "named", "--stations",
         f"named{sep}REC.xml"], f"named{sep}REC.xml: is named{sep}REC.xml, the station table"),
        ("an output hard-linked to the station table", ["--to", "mseed", "--out", "linked", "--stations",
         "stations.csv"], f"linked{sep}REC.xml: is stations.csv, the station table"),
        ("a coil table named like a CSV output", ["--to", "csv", "--out", "csv", "--coil-calibration",
         "csv"], f"csv{sep}REC.15Hz.csv: is csv{sep}REC.15Hz.csv, a coil calibration table"),
        ("an output hard-linked to a coil table", ["--to", "mseed", "--out", "coil_linked", "--stations",
         "stations.csv", "--coil-calibration", "coils"],
         f"coil_linked{sep}REC.xml: is coils{sep}2310.csv, a coil calibration table"),
    ]
    watch = [tb] + [os.path.join(tb, f) for f in ("named", "linked", "csv", "coils", "coil_linked")]
    for label, options, line in rows:
        refused(t, w, tb, ["export", "REC.mtb"] + options + ["--overwrite"],
                line + " that this run reads; choose another output", label, watch=watch)

    # ---- outputs that exist ----
    e = w.folder("existing")
    w.sh(e, "$K7SYNTH --out . --name S01 --records 3 >/dev/null && mkdir out "
            "&& echo 'my own notes' > out/S01.xml && echo mine > out/notes.txt")
    refused(t, w, e, ["export", "S01.mtb", "--to", "mseed", "--out", "out"],
            f"out{sep}S01.xml: exists; --overwrite replaces it", "an existing S01.xml",
            watch=(os.path.join(e, "out"),))
    w.sh(e, "echo picture > out/b1.png")
    if not w.wine:
        refused(t, w, e, ["plot", "S01.mtb", "--band", "1", "--out", "out/b1.png"],
                "out/b1.png: exists; --overwrite replaces it", "plot onto an existing PNG",
                watch=(os.path.join(e, "out"),))
        status, _, err = w.run(e, ["plot", "S01.mtb", "--band", "1", "--out", "out/b1.png",
                                   "--overwrite"])
        t.equal(status, 0, f"plot --overwrite: exit status ({err!r})")
        t.check(open(os.path.join(e, "out", "b1.png"), "rb").read(4) == b"\x89PNG",
                "plot --overwrite: the PNG replaced")

    # --overwrite: the whole set replaced, the stale band of an earlier export removed, the same
    # bytes as a fresh export, nothing else touched.
    status, out, err = w.run(e, ["export", "S01.mtb", "--to", "mseed", "--out", "out", "--overwrite"] + placed)
    t.equal(status, 0, f"--overwrite: exit status ({err!r})")
    first = listing(os.path.join(e, "out"))
    t.equal(first, sorted([f"S01.{b}.mseed" for b in BANDS] + ["S01.xml", "b1.png", "notes.txt"]),
            "--overwrite: the whole set written beside the user's files")
    w.sh(e, "rm S01.RTS3 && mkdir fresh")  # band 3 (2400 Hz) is gone from the recording
    status, out, err = w.run(e, ["export", "S01.mtb", "--to", "mseed", "--out", "out", "--overwrite"] + placed)
    t.equal(status, 1, "--overwrite, band 3 missing now: exit 1 (a band file missing)")
    t.check(f"removed out{sep}S01.2400Hz.mseed" in out, f"--overwrite: says what it removed: {out!r}")
    t.equal(listing(os.path.join(e, "out")),
            sorted(f for f in first if f != "S01.2400Hz.mseed"),
            "--overwrite: the stale band file removed, nothing else")
    t.equal(open(os.path.join(e, "out", "notes.txt")).read(), "mine\n", "--overwrite: a user's file kept")
    w.run(e, ["export", "S01.mtb", "--to", "mseed", "--out", "fresh"] + placed)
    fresh = digest(os.path.join(e, "fresh"))
    got = {k: v for k, v in digest(os.path.join(e, "out")).items() if k in fresh}
    t.equal(got, fresh, "--overwrite: the same bytes as an export into an empty folder")
    t.equal([f for f in listing(os.path.join(e, "out")) if f.startswith(".")], [],
            "--overwrite: no temporary file left")

    # ---- names that meet in the output folder ----
    c = w.folder("collision")
    w.sh(c, "mkdir A B C out && $K7SYNTH --out A --name S01 --records 2 >/dev/null "
            "&& $K7SYNTH --out B --name s01 --records 2 >/dev/null "
            "&& $K7SYNTH --out C --name S01 --records 2 >/dev/null")
    refused(t, w, c, ["export", f"A{sep}S01.mtb", f"C{sep}S01.mtb", "--to", "mseed", "--out", "out"],
            f"C{sep}S01.mtb: writes the same files as A{sep}S01.mtb"
            + (" (the output folder's file system ignores case)" if w.wine else "")
            + "; export them one at a time", "the same name twice", watch=(os.path.join(c, "out"),))
    argv = ["export", f"A{sep}S01.mtb", f"B{sep}s01.mtb", "--to", "csv", "--out", "out"]
    if w.wine:  # Windows compares names without regard to case
        refused(t, w, c, argv, f"B{sep}s01.mtb: writes the same files as A{sep}S01.mtb (the output "
                "folder's file system ignores case); export them one at a time",
                "names equal but for case", watch=(os.path.join(c, "out"),))
    else:  # a case-sensitive file system keeps them apart
        status, out, err = w.run(c, argv)
        t.equal(status, 0, f"names equal but for case, case-sensitive folder: exit 0 ({err!r})")
        t.equal(len(listing(os.path.join(c, "out"))), 10, "case-sensitive folder: both sets written")

    # ---- long names ----
    n = w.folder("long_names")
    long_name = "L" * 238
    w.sh(n, f"$K7SYNTH --out . --name {long_name} --records 2 >/dev/null && mkdir out "
            f"&& $K7SYNTH --out . --name {'M' * 243} --records 2 >/dev/null")
    status, out, err = w.run(n, ["export", f"{long_name}.mtb", "--to", "mseed", "--out", "out"] + placed)
    t.equal(status, 0, f"238-character name: exit status ({err!r})")
    t.equal(listing(os.path.join(n, "out")),
            sorted([f"{long_name}.{b}.mseed" for b in BANDS] + [f"{long_name}.xml"]),
            "238-character name: every file, no temporary one left")
    too_long = f"{'M' * 243}.2400Hz.mseed"  # the first of the set past 255
    refused(t, w, n, ["export", f"{'M' * 243}.mtb", "--to", "mseed", "--out", "out"],
            f"out{sep}{too_long}: the name is too long for the output folder's file system "
            "(256 of at most 255); rename the recording", "an output name too long",
            watch=(os.path.join(n, "out"),))

    # ---- every way a run is asked to end removes its temporary files ----
    if not w.wine:
        s = w.folder("signals")
        w.sh(s, "$K7SYNTH --out . --name I01 --channels 4 --scans 2400 --size-mb 200 >/dev/null")
        for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT):
            out_dir = os.path.join(s, f"out_{sig.name}")
            os.makedirs(out_dir)
            p = subprocess.Popen(w.k7 + ["export", "I01.mtb", "--to", "mseed", "--out", out_dir,
                                         "--jobs", "1"], cwd=s, stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE)
            deadline = time.time() + 30
            while time.time() < deadline and p.poll() is None and not writing(out_dir):
                time.sleep(0.005)
            had_part = writing(out_dir)
            p.send_signal(sig)
            _, err = p.communicate()
            t.check(had_part, f"{sig.name}: a temporary file existed when the signal came")
            t.equal(p.returncode, 1, f"{sig.name}: exit 1")
            t.equal(listing(out_dir), [], f"{sig.name}: nothing left in the output folder")
            t.check(b"interrupted" in err, f"{sig.name}: says so: {err!r}")

        # A recording's result is printed as soon as it and every earlier one are done: the small
        # A01's lines come while the long I01 after it is still being exported.
        w.sh(s, "$K7SYNTH --out . --name A01 --records 2 >/dev/null && mkdir out_order")
        p = subprocess.Popen(w.k7 + ["export", "A01.mtb", "I01.mtb", "--to", "mseed", "--out",
                                     "out_order", "--jobs", "1"] + placed, cwd=s, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE)
        first = [p.stdout.readline() for _ in range(7)]  # the line and six files
        i01_done = os.path.exists(os.path.join(s, "out_order", "I01.xml"))
        rest = p.stdout.read()
        p.wait()
        t.equal(first, [b"A01.mtb: exported whole\n"] + [
            f"  wrote out_order{sep}A01.{b}.mseed\n".encode() for b in BANDS] + [
            f"  wrote out_order{sep}A01.xml\n".encode()], "results as they come: A01's lines")
        t.check(not i01_done, "results as they come: A01's lines came before I01's files were in place")
        t.check(rest.startswith(b"I01.mtb: exported whole\n"), f"results as they come: then I01's: {rest[:80]!r}")

    # ---- numbers and names on the command line ----
    b = w.folder("arguments")
    w.sh(b, "$K7SYNTH --out . --records 1 --scans 1 >/dev/null && mkdir out")
    rows = [
        (["export", "S01.mtb", "--to", "mseed", "--out", "out", "--jobs", "0"],
         "--jobs: a whole number of 1 or more, not '0'"),
        (["export", "S01.mtb", "--to", "mseed", "--out", "out", "--jobs", "abc"],
         "--jobs: a whole number of 1 or more, not 'abc'"),
        (["export", "S01.mtb", "--to", "mseed", "--out", "out", "--jobs", "-3"],
         "--jobs: a whole number of 1 or more, not '-3'"),
        (["export", "S01.mtb", "--to", "mseed", "--out", "out", "--jobs", "1.5"],
         "--jobs: a whole number of 1 or more, not '1.5'"),
        (["export", "S01.mtb", "--to", "mseed", "--out", "out", "--jobs", "99999999999999999999"],
         "--jobs: a whole number of 1 or more, not '99999999999999999999'"),
        (["inspect", "S01.RTS1"], "S01.RTS1: a band file of recording S01.mtb; name the .mtb"),
        (["export", "S01.rts4", "--to", "csv", "--out", "out"],
         "S01.rts4: a band file of recording S01.mtb; name the .mtb"),
    ]
    if not w.wine:
        w.sh(b, "cp S01.RTS4 S01.rts4")
        rows += [
            (["plot", "S01.mtb", "--band", "9", "--out", "x.png"], "--band: a band number of 1 to 5, not '9'"),
            (["plot", "S01.mtb", "--band", "one", "--out", "x.png"], "--band: a band number of 1 to 5, not 'one'"),
            (["plot", "S01.mtb", "--band", "1", "--width", "10", "--out", "x.png"],
             "--width: a whole number of 200 to 20000, not '10'"),
        ]
    else:
        rows = [r for r in rows if "S01.rts4" not in r[0]]
    for argv, line in rows:
        refused(t, w, b, argv, line, " ".join(argv[:1] + argv[-2:]), watch=(b, os.path.join(b, "out")))

    # ---- --recursive: every .mtb below, in path order; a link to a folder not followed ----
    f = w.folder("recursive")
    w.sh(f, "mkdir -p top/b/deep top/a && for d in top top/b top/b/deep top/a; do "
            "$K7SYNTH --out $d --name R1 --records 1 --scans 1 >/dev/null; done "
            "&& $K7SYNTH --out top/b --name A0 --records 1 --scans 1 >/dev/null")
    if not w.wine:  # Wine shows a link to a folder as the folder itself
        w.sh(f, "ln -s .. top/b/loop && ln -s ../a top/b/elsewhere")
    status, out, err = w.run(f, ["inspect", "top", "--recursive", "--json"])
    doc = json.loads(out)
    t.equal([r["path"].replace("\\", "/") for r in doc["recordings"]],
            ["top/R1.mtb", "top/a/R1.mtb", "top/b/A0.mtb", "top/b/R1.mtb", "top/b/deep/R1.mtb"],
            "--recursive: every recording below, in path order, links to folders not followed")
    t.equal(doc["complete"], True, "--recursive: complete")
    status, out, err = w.run(f, ["inspect", "top", "--json"])
    t.equal([r["path"].replace("\\", "/") for r in json.loads(out)["recordings"]], ["top/R1.mtb"],
            "without --recursive: the folder's own recordings only")
    status, out, err = w.run(f, ["export", "top", "--recursive", "--to", "csv", "--out", "."])
    t.equal(status, 2, "--recursive export: recordings of one name in several folders refused")
    t.check(err.startswith(f"k7: top{sep}a{sep}R1.mtb: writes the same files as top{sep}R1.mtb"),
            f"--recursive export: the line: {err!r}")

    # A tree deeper than any path the system takes: one line naming the deepest folder reached,
    # not every folder on the way down to it. Made folder by folder relative to the one above, so
    # that the system's limit on a path's length does not stop the making.
    deep = w.folder("deep")
    fd = os.open(deep, os.O_RDONLY)
    try:
        for name in ["top"] + ["d"] * 10000:
            os.mkdir(name, dir_fd=fd)
            below = os.open(name, os.O_RDONLY, dir_fd=fd)
            os.close(fd)
            fd = below
    finally:
        os.close(fd)
    status, out, err = w.run(deep, ["inspect", "top", "--recursive"])
    t.equal((status, out), (2, ""), "a tree 10,000 folders deep: exit 2, nothing on standard output")
    t.check(err.count("\n") == 1 and len(err) < 40000, f"a tree 10,000 folders deep: one short line "
            f"({len(err)} bytes, {err.count(chr(10))} lines)")
    named = re.fullmatch(r"k7: top: (top(?:[/\\]d)+): the folder cannot be read: [^\n]+\n", err)
    t.check(named is not None, f"a tree 10,000 folders deep: names the deepest folder reached: {err[:200]!r}")
    w.sh(w.root, "rm -rf deep")  # rm walks a tree of any depth; Python's rmtree does not
    return t.finish("k7 output safety")


if __name__ == "__main__":
    sys.exit(main())
