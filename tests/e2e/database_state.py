#!/usr/bin/python3
"""Leaves a recording database in a state that only a crash or another program leaves behind.

Usage: database_state.py STATE DATABASE [ARG]

  hot-journal       an interrupted change: station set to 909 and a table of padding written
                    into the database file, its rollback journal left hot (the process ends
                    without commit or rollback)
  super-journal F   a rollback journal of 80 bytes whose last 16 bytes name F as its
                    super-journal; rolled back, it would have SQLite delete F
  wal               write-ahead log mode with a committed change (station set to 202) still in
                    the -wal file, which lies beside it with its -shm file
  wal-no-shm        the same without the -shm file
  wal-mode          write-ahead log mode, everything checkpointed: no -wal or -shm beside it
"""
import os
import sqlite3
import struct
import sys

JOURNAL_MAGIC = bytes.fromhex("d9d505f920a163d7")


def finish_without_commit(con):
    # Ends the process with the transaction open: nothing rolls back, nothing is deleted.
    sys.stdout.flush()
    os._exit(0)


def hot_journal(db):
    con = sqlite3.connect(db, isolation_level=None)
    con.execute("PRAGMA journal_mode=DELETE")
    con.execute("PRAGMA cache_size=10")  # small, so that the change spills into the file
    con.execute("BEGIN")
    con.execute("UPDATE stationInfo SET station=909")
    con.execute("CREATE TABLE padding(x)")
    for _ in range(64):
        con.execute("INSERT INTO padding VALUES (zeroblob(4096))")
    finish_without_commit(con)


def super_journal(db, target):
    # Journal layout read by SQLite from its end: ... name, 4-byte length, 4-byte checksum (the sum
    # of the name's bytes), 8-byte magic. A non-zero first byte makes the journal hot.
    name = target.encode()
    tail = name + struct.pack(">II", len(name), sum(name) & 0xFFFFFFFF) + JOURNAL_MAGIC
    head = b"\x01" + bytes(80 - len(tail) - 1)
    with open(db + "-journal", "wb") as f:
        f.write(head + tail)


def wal(db, keep_shm):
    con = sqlite3.connect(db, isolation_level=None)
    con.execute("PRAGMA journal_mode=WAL")
    con.execute("PRAGMA wal_autocheckpoint=0")
    con.execute("UPDATE stationInfo SET station=202")
    if not keep_shm:
        os.remove(db + "-shm")
    finish_without_commit(con)


def wal_mode(db):
    con = sqlite3.connect(db, isolation_level=None)
    con.execute("PRAGMA journal_mode=WAL")
    con.close()  # the last connection checkpoints and removes -wal and -shm


def main():
    state, db = sys.argv[1], sys.argv[2]
    if state == "hot-journal":
        hot_journal(db)
    elif state == "super-journal":
        super_journal(db, sys.argv[3])
    elif state == "wal":
        wal(db, keep_shm=True)
    elif state == "wal-no-shm":
        wal(db, keep_shm=False)
    elif state == "wal-mode":
        wal_mode(db)
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
