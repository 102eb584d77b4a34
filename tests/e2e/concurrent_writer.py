#!/usr/bin/python3
"""Imports a recording again and again while another program keeps rewriting its station row.

Usage: concurrent_writer.py [--pause MS] K7SYNTH WORK MODE BATCHES HOST...

MODE is the writer's journal mode: "delete" (a rollback journal) or "wal" (a write-ahead log).
HOST is pyxhost with anything it runs under ("wine .../pyxhost.exe"). A writer thread updates
the one stationInfo row in a loop, each update one transaction that sets lineName to
"L<8 digits>" followed by 20,000 letters (so that the row spans overflow pages and the station
column lies on one of them) and station to the same number. The host imports the recording
BATCHES times in one run; every registration must carry a line text and a station number from
one and the same update. With --pause the writer waits MS milliseconds after each update (by
default it writes without pause, thousands of updates a second). The band files must be unchanged at the end, and no file may have
appeared in the folder but those the writer's own SQLite makes (-journal, -wal, -shm).

Prints one line:
  MODE: N imports, R registered, M mixed, S skipped, U updates by the writer, T s
Exit status 0 when no registration was mixed, the files are as they were and at least one
registration came through; 1 otherwise.
"""
import hashlib
import os
import re
import shutil
import sqlite3
import subprocess
import sys
import threading
import time

REGISTER = re.compile(rb'^RegisterSeries .*station=(-?\d+) line="([^"]*)"')
LINE_NUMBER = re.compile(r"^Line:L(\d{8})x")  # the header's line text: "Line:" and lineName
WRITER_FILES = ("-journal", "-wal", "-shm")


def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def line_text(number):
    return "L%08d" % number + "x" * 20000


def writer_loop(db, mode, pause, stop, updates):
    con = sqlite3.connect(db, isolation_level=None, timeout=30)
    con.execute("PRAGMA journal_mode=%s" % ("WAL" if mode == "wal" else "DELETE"))
    number = 1
    while not stop.is_set():
        number += 1
        con.execute("BEGIN IMMEDIATE")
        con.execute("UPDATE stationInfo SET lineName=?, station=?", (line_text(number), number))
        con.execute("COMMIT")
        updates[0] = number - 1
        if pause:
            time.sleep(pause)
    con.close()


def main():
    args = sys.argv[1:]
    pause = 0.0
    if args[:1] == ["--pause"]:
        pause, args = float(args[1]) / 1000.0, args[2:]
    k7synth, work, mode, batches = args[0], args[1], args[2], int(args[3])
    host = args[4:]
    if mode not in ("delete", "wal"):
        sys.exit("MODE is delete or wal")
    os.makedirs(work, exist_ok=True)
    for name in os.listdir(work):
        os.remove(os.path.join(work, name))
    subprocess.run([k7synth, "--out", work, "--name", "S01", "--records", "2", "--scans", "15"],
                   check=True, stdout=subprocess.DEVNULL)
    db = os.path.join(work, "S01.mtb")
    con = sqlite3.connect(db, isolation_level=None)
    con.execute("PRAGMA journal_mode=%s" % ("WAL" if mode == "wal" else "DELETE"))
    con.execute("UPDATE stationInfo SET lineName=?, station=1", (line_text(1),))
    con.close()
    bands = {name: digest(os.path.join(work, name))
             for name in os.listdir(work) if not name.startswith("S01.mtb")}

    stop = threading.Event()
    updates = [0]
    writer = threading.Thread(target=writer_loop, args=(db, mode, pause, stop, updates))
    writer.start()
    time.sleep(0.2)  # the writer is at work before the first import
    started = time.monotonic()
    try:
        run = subprocess.run(host + ["import", "--folder", ".", "--batches", str(batches),
                                     "--events", "BeginFile,RegisterSeries", "S01.mtb"],
                             cwd=work, capture_output=True, timeout=1800)
    finally:
        stop.set()
        writer.join()
    seconds = time.monotonic() - started

    imports = registered = mixed = 0
    for line in run.stdout.splitlines():
        if line.startswith(b"BeginFile"):
            imports += 1
        match = REGISTER.match(line)
        if match is None:
            continue
        registered += 1
        station, text = int(match.group(1)), match.group(2).decode("latin-1")
        number = LINE_NUMBER.match(text)
        if number is None or int(number.group(1)) != station:
            mixed += 1
            if mixed <= 5:
                print("mixed: station=%d line=%s" % (station, text), file=sys.stderr)

    problems = []
    if run.returncode != 0:
        problems.append("the host answered %d: %s" % (run.returncode, run.stderr[-2000:]))
    now = {name for name in os.listdir(work)
           if not any(name == "S01.mtb" + suffix for suffix in WRITER_FILES)}
    if now != set(bands) | {"S01.mtb"}:
        problems.append("files appeared or went: %s" % sorted(now ^ (set(bands) | {"S01.mtb"})))
    for name, before in bands.items():
        if os.path.exists(os.path.join(work, name)) and digest(os.path.join(work, name)) != before:
            problems.append("%s changed" % name)
    if registered == 0:
        problems.append("no registration came through")
    shutil.rmtree(work, ignore_errors=True)
    print("%s: %d imports, %d registered, %d mixed, %d skipped, %d updates by the writer, %.1f s"
          % (mode, imports, registered, mixed, imports - registered, updates[0], seconds))
    for problem in problems:
        print(problem, file=sys.stderr)
    sys.exit(1 if mixed or problems else 0)


if __name__ == "__main__":
    main()
