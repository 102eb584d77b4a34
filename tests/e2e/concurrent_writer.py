#!/usr/bin/python3
"""Imports a recording again and again while another program keeps rewriting its station row.

Usage: concurrent_writer.py [--pause MS] [--writer KIND] K7SYNTH WORK MODE BATCHES HOST...

MODE is the writer's journal mode: "delete" (a rollback journal) or "wal" (a write-ahead log).
HOST is pyxhost with anything it runs under ("wine .../pyxhost.exe"). A writer thread updates
the one stationInfo row in a loop, each update one transaction that sets lineName to
"L<8 digits>" followed by 20,000 letters (so that the row spans overflow pages and the station
column lies on one of them) and station to the same number. KIND says what else the writer does:
  update     nothing else (the default)
  truncate   after every 4th update, PRAGMA wal_checkpoint(TRUNCATE): the log is copied into the
             database and cut to nothing (MODE wal)
  switch     after every 4th update, the other journal mode: the database goes from a log to a
             rollback journal and back
The host imports the recording BATCHES times in one run; every registration must carry a line
text and a station number from one and the same update. With --pause the writer waits MS
milliseconds after each update (by default it writes without pause, thousands of updates a
second). The band files must be unchanged at the end, no file may have appeared in the folder
but those the writer's own SQLite makes (-journal, -wal, -shm), and the reader must never hold
the writer back: its log stays below 32 MiB (a writer that can checkpoint and start its log anew
between imports keeps it at a few MiB).

Prints one line:
  MODE KIND: N imports, R registered, M mixed, S skipped, U updates by the writer[, W switches
  of journal mode], T s, largest log L MiB, slowest import I s
Exit status 0 when no registration was mixed, the files are as they were, the log stayed below
32 MiB and at least one registration came through; 1 otherwise.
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
LARGEST_LOG = 32 << 20
WRITERS = ("update", "truncate", "switch")


def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def line_text(number):
    return "L%08d" % number + "x" * 20000


def journal_mode(mode):
    return "WAL" if mode == "wal" else "DELETE"


def writer_loop(db, mode, kind, pause, stop, updates, switches):
    con = sqlite3.connect(db, isolation_level=None, timeout=30)
    con.execute("PRAGMA journal_mode=%s" % journal_mode(mode))
    number = 1
    while not stop.is_set():
        number += 1
        con.execute("BEGIN IMMEDIATE")
        con.execute("UPDATE stationInfo SET lineName=?, station=?", (line_text(number), number))
        con.execute("COMMIT")
        updates[0] = number - 1
        if number % 4 == 0 and kind == "truncate":
            con.execute("PRAGMA wal_checkpoint(TRUNCATE)").fetchall()
        if number % 4 == 0 and kind == "switch":
            # Leaving the log needs the database to itself: while a reader holds it, the switch
            # is refused at once ("database is locked") and tried again after 4 more updates.
            other = "delete" if mode == "wal" else "wal"
            try:
                con.execute("PRAGMA journal_mode=%s" % journal_mode(other)).fetchall()
                mode = other
                switches[0] += 1
            except sqlite3.OperationalError as error:
                if "locked" not in str(error):
                    raise
        if pause:
            time.sleep(pause)
    con.close()


def log_watch(log, stop, largest):
    while not stop.is_set():
        try:
            largest[0] = max(largest[0], os.path.getsize(log))
        except OSError:
            pass
        time.sleep(0.002)


def run_host(host, batches, work):
    """Runs the host, timing each import from its BeginFile line to its EndFile line as they come.

    Answers the host's exit status, its output lines and the longest import in seconds."""
    process = subprocess.Popen(
        host + ["import", "--folder", ".", "--batches", str(batches), "--flush-lines",
                "--events", "BeginFile,RegisterSeries,EndFile", "S01.mtb"],
        cwd=work, stdout=subprocess.PIPE, stderr=subprocess.PIPE, stdin=subprocess.DEVNULL)
    errors = []
    drain = threading.Thread(target=lambda: errors.append(process.stderr.read()))
    drain.start()
    lines = []
    slowest = 0.0
    began = None
    for line in process.stdout:
        now = time.monotonic()
        lines.append(line)
        if line.startswith(b"BeginFile"):
            began = now
        elif line.startswith(b"EndFile") and began is not None:
            slowest = max(slowest, now - began)
    returncode = process.wait()
    drain.join()
    return returncode, lines, b"".join(errors), slowest


def main():
    args = sys.argv[1:]
    pause = 0.0
    kind = "update"
    while args[:1] in (["--pause"], ["--writer"]):
        if args[0] == "--pause":
            pause = float(args[1]) / 1000.0
        else:
            kind = args[1]
        args = args[2:]
    k7synth, work, mode, batches = args[0], args[1], args[2], int(args[3])
    host = args[4:]
    if mode not in ("delete", "wal") or kind not in WRITERS:
        sys.exit("MODE is delete or wal; KIND is one of %s" % ", ".join(WRITERS))
    os.makedirs(work, exist_ok=True)
    for name in os.listdir(work):
        os.remove(os.path.join(work, name))
    subprocess.run([k7synth, "--out", work, "--name", "S01", "--records", "2", "--scans", "15"],
                   check=True, stdout=subprocess.DEVNULL)
    db = os.path.join(work, "S01.mtb")
    con = sqlite3.connect(db, isolation_level=None)
    con.execute("PRAGMA journal_mode=%s" % journal_mode(mode))
    con.execute("UPDATE stationInfo SET lineName=?, station=1", (line_text(1),))
    con.close()
    bands = {name: digest(os.path.join(work, name))
             for name in os.listdir(work) if not name.startswith("S01.mtb")}

    stop = threading.Event()
    updates = [0]
    switches = [0]
    largest = [0]
    writer = threading.Thread(target=writer_loop,
                              args=(db, mode, kind, pause, stop, updates, switches))
    watch = threading.Thread(target=log_watch, args=(db + "-wal", stop, largest))
    writer.start()
    watch.start()
    time.sleep(0.2)  # the writer is at work before the first import
    started = time.monotonic()
    try:
        returncode, lines, errors, slowest = run_host(host, batches, work)
    finally:
        stop.set()
        writer.join()
        watch.join()
    seconds = time.monotonic() - started

    imports = registered = mixed = 0
    for line in lines:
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
    if returncode != 0:
        problems.append("the host answered %d: %s" % (returncode, errors[-2000:]))
    now = {name for name in os.listdir(work)
           if not any(name == "S01.mtb" + suffix for suffix in WRITER_FILES)}
    if now != set(bands) | {"S01.mtb"}:
        problems.append("files appeared or went: %s" % sorted(now ^ (set(bands) | {"S01.mtb"})))
    for name, before in bands.items():
        if os.path.exists(os.path.join(work, name)) and digest(os.path.join(work, name)) != before:
            problems.append("%s changed" % name)
    if registered == 0:
        problems.append("no registration came through")
    if largest[0] >= LARGEST_LOG:
        problems.append("the writer's log grew to %d bytes while the imports ran" % largest[0])
    shutil.rmtree(work, ignore_errors=True)
    switched = ", %d switches of journal mode" % switches[0] if kind == "switch" else ""
    print("%s %s: %d imports, %d registered, %d mixed, %d skipped, %d updates by the writer%s, "
          "%.1f s, largest log %.2f MiB, slowest import %.3f s"
          % (mode, kind, imports, registered, mixed, imports - registered, updates[0], switched,
             seconds, largest[0] / 1048576.0, slowest))
    for problem in problems:
        print(problem, file=sys.stderr)
    sys.exit(1 if mixed or problems else 0)


if __name__ == "__main__":
    main()
