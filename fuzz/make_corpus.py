#!/usr/bin/env python3
"""Writes the committed corpus of the two fuzz targets: small well-formed and damaged inputs
from which the fuzzers start, and which the replay tests run.

  corpus/band_stage/  band-stage inputs: the parameter bytes, then the band files
                      (layout in band_stage_fuzz.cpp)
  corpus/station/     recording databases made with SQLite, a few of them damaged
  corpus/batch/       whole batches: request flags, station fields, then the files as chunks
                      (layout in batch_fuzz.cpp)

Run from anywhere; it rewrites the files it owns and leaves any others alone (inputs saved from
a fuzzer run stay). The output does not depend on the time or the machine.
"""
import os
import sqlite3
import struct
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
BAND_DIR = os.path.join(HERE, "corpus", "band_stage")
STATION_DIR = os.path.join(HERE, "corpus", "station")
BATCH_DIR = os.path.join(HERE, "corpus", "batch")

# ---- band stage ---------------------------------------------------------------------------------

# Record header: channelCount int8 at 16, scanCount at 20, recordIndex at 28, segmentFlag at 32,
# nominalScanCount at 40; everything else is not interpreted.
HEADER_BYTES = 64


def record(channels, scans, nominal, index, flag=0, word=None, words=None):
    h = bytearray((0xA0 + i) & 0xFF for i in range(HEADER_BYTES))
    h[16] = channels & 0xFF
    struct.pack_into("<i", h, 20, scans)
    struct.pack_into("<i", h, 28, index)
    struct.pack_into("<i", h, 32, flag)
    struct.pack_into("<i", h, 40, nominal)
    count = max(channels if channels < 128 else 0, 0) * max(scans, 0)
    if words is None:
        words = [(word if word is not None else 0x100000 + 0x1111 * i) for i in range(count)]
    return bytes(h) + b"".join(struct.pack("<I", w & 0xFFFFFFFF) for w in words)


def band_input(channels, files, start=1557657000, answer=0, reply=1, twice=False, unreadable=0,
               bytes_before=False, capacity=0, no_dot=False):
    """files: five entries by band number 1..5, bytes or None for a missing band file;
    unreadable: k of the unreadable byte (0: none); capacity: index of the read-ahead capacity."""
    flags = (channels - 1) & 0x03
    for b, f in enumerate(files):
        if f is not None:
            flags |= 1 << (2 + b)
    if no_dot:
        flags |= 0x80
    host = answer | (reply << 2) | (0x10 if twice else 0) | (capacity << 5)
    out = bytes([flags, host, unreadable | (0x80 if bytes_before else 0)]) + struct.pack("<i", start)
    present = [f for f in files if f is not None]
    for i, f in enumerate(present):
        if i != len(present) - 1:
            out += struct.pack("<H", len(f))
        out += f
    return out


def band_corpus():
    r = record
    yield "four_channels_all_bands", band_input(4, [
        r(4, 2, 2, 0) + r(4, 2, 2, 1) + r(4, 1, 2, -1, 1),
        r(4, 3, 3, 0) + r(4, 3, 3, 1),
        r(4, 1, 1, 0),
        r(4, 2, 2, 0) + r(4, 1, 2, -1, 0) + r(4, 2, 2, 2),
        r(4, 1, 1, 0),
    ])
    yield "missing_bands_boundary_first", band_input(2, [
        None,
        r(2, 1, 2, -1, 7) + r(2, 2, 2, 1),
        None,
        r(2, 2, 2, 0),
        r(2, 0, 0, 0) + r(2, -5, -5, 1),
    ])
    yield "registration_refused", band_input(1, [
        r(1, 2, 2, 0) + r(1, 2, 2, 1),
        r(1, 1, 1, 0),
        None, None, None,
    ], answer=1)
    yield "truncated_records", band_input(3, [
        r(3, 2, 2, 0) + r(3, 2, 2, 1)[:64 + 10],
        r(3, 2, 2, 0) + r(3, 2, 2, 1)[:30],
        b"",
        r(3, 1, 1, 1),
        r(3, 1, 1, 0) + r(4, 1, 1, 1),
    ], reply=2)
    huge = bytearray(r(2, 0, 0, 1))
    struct.pack_into("<i", huge, 20, 0x7FFFFFFF)
    struct.pack_into("<i", huge, 40, 0x7FFFFFFF)
    yield "huge_scan_count", band_input(2, [
        r(2, 1, 1, 0) + bytes(huge) + bytes(256),
        r(200, 1, 1, 0),
        None, None,
        r(2, 1, 1, 0),
    ])
    yield "extreme_words", band_input(1, [
        r(1, 8, 8, 0, words=[0x1, 0xFFFFFF, 0x800000, 0x7FFFFF, 0x400000, 0xFF000001,
                             0x12345678, 0]),
        None, None, None, None,
    ], start=-1, reply=3)
    yield "no_dot_path_twice", band_input(2, [
        r(2, 2, 2, 0) + r(2, 2, 2, 1), None, None, None, None,
    ], no_dot=True, twice=True)
    # Byte 73 of the 216 band-file bytes, in band 1's second header, cannot be read, with fills of
    # 64 bytes; the failing read hands over the bytes before it first.
    yield "read_error", band_input(2, [
        r(2, 1, 1, 0) + r(2, 1, 1, 1), r(2, 1, 1, 0), None, None, None,
    ], unreadable=44, bytes_before=True, capacity=2, start=0x7FFFFFFF, twice=True, reply=0)


# ---- station databases --------------------------------------------------------------------------

CREATE = ("CREATE TABLE stationInfo (lineName TEXT, station INTEGER, exAzimuth REAL, "
          "exLength REAL, exAC REAL, exDC REAL, exRes REAL, eyLength REAL, eyAC REAL, eyDC REAL, "
          "eyRes REAL, hxSensorSN INTEGER, hySensorSN INTEGER, hzSensorSN INTEGER, "
          "channel1Type INTEGER, channel2Type INTEGER, channel3Type INTEGER, "
          "channel4Type INTEGER, eGain INTEGER, hGain INTEGER, startGPSTime TEXT)")

TYPICAL = ("L12", 1234, 10.5, 50.0, 0.12, -0.05, 1.5, 60.25, 0.3, -0.4, 2.5, 1001, 1002, 1003,
           1, 2, 3, 4, 8, 2, "2019-05-12 10:30:00")


def database(statements, page_size=512, wal=False):
    """The bytes of a database built by `statements` (strings, or (sql, parameters) pairs)."""
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "S01.mtb")
        con = sqlite3.connect(path)
        con.execute(f"PRAGMA page_size={page_size}")
        if wal:
            con.execute("PRAGMA journal_mode=WAL")
        for s in statements:
            if isinstance(s, tuple):
                con.execute(*s)
            else:
                con.execute(s)
        con.commit()
        if wal:
            con.execute("PRAGMA wal_checkpoint(TRUNCATE)")
        con.close()
        with open(path, "rb") as f:
            return f.read()


def insert(row):
    return ("INSERT INTO stationInfo VALUES (" + ",".join("?" * 21) + ")", row)


def station_corpus():
    yield "typical.mtb", database([CREATE, insert(TYPICAL)])
    odd = (" " * 3 + "L" * 40, "12x", None, 1e308, -1e308, 0.005,
           -0.005, 3.0, 1e10, -1e10, None, -5, 2**40, "serial", 5, 0, -3, 2, -7, 40000,
           "2024-02-30 24:61:99")
    yield "odd_values.mtb", database([CREATE, insert(odd)])
    yield "two_rows_blank_time.mtb", database([
        CREATE,
        insert(("L1", 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 4, 5, 0, 0, 0, " 1999- 1-01  0: 0: 0")),
        insert(TYPICAL),
    ])
    yield "empty_table.mtb", database([CREATE])
    yield "missing_column.mtb", database([CREATE.replace(", startGPSTime TEXT", ""),
                                          "INSERT INTO stationInfo (lineName) VALUES ('x')"])
    yield "write_ahead_log.mtb", database([CREATE, insert(TYPICAL)], wal=True)
    # The table's root page overwritten: the schema reads, the step fails.
    damaged = bytearray(database([CREATE, insert(TYPICAL)]))
    damaged[512:1024] = bytes((0x0D if i == 0 else 0xFF) for i in range(512))
    yield "damaged_table_page.mtb", bytes(damaged)
    yield "not_a_database.mtb", b"SQLite format 3\x00" + bytes(range(256)) * 2


# ---- whole batches ------------------------------------------------------------------------------

MISSING = 0xFFFF


def chunk(data):
    return struct.pack("<H", len(data)) + data if data is not None else struct.pack("<H", MISSING)


def batch_input(flags, kinds, types, bands, raw_database=None, journal=None,
                start=b"2019-05-12 10:30:00 "):
    head = bytes([flags, kinds]) + bytes(types) + struct.pack("<ihh", 1234, 10, 5) + start
    assert len(head) == 34
    body = b""
    if flags & 0x04:
        body += chunk(raw_database)
    if flags & 0x10:
        body += chunk(journal)
    return head + body + b"".join(chunk(b) for b in bands)


def two_records(channels, scans):
    return (record(channels, scans, scans, 0) + record(channels, scans, scans, 1))


def hot_journal_pair():
    """A database and the rollback journal of a write transaction caught half way: the journal
    is hot, and opening the database for writing would roll it back into the file."""
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "S01.mtb")
        con = sqlite3.connect(path, isolation_level=None)
        con.execute("PRAGMA page_size=512")
        con.execute("PRAGMA journal_mode=DELETE")
        con.execute(CREATE)
        con.execute(*insert(TYPICAL))
        con.execute("PRAGMA cache_size=1")
        con.execute("BEGIN")
        con.execute("UPDATE stationInfo SET lineName = 'uncommitted' || hex(zeroblob(400))")
        con.execute("CREATE TABLE spill(x)")
        con.execute("INSERT INTO spill VALUES (zeroblob(8000))")
        with open(path, "rb") as f:
            db = f.read()
        with open(path + "-journal", "rb") as f:
            journal = f.read()
        con.execute("ROLLBACK")
        con.close()
    return db, journal


def batch_corpus():
    four = [2, 3, 4, 5]  # channel types 1, 2, 3, 4 after "% 7 - 1"
    yield "four_channels_all_bands", batch_input(0x00, 0x00, four,
                                                 [two_records(4, 3) for _ in range(5)])
    yield "missing_and_cut_bands", batch_input(
        0x83, 0b11100100, four,
        [two_records(4, 2), None, two_records(4, 2)[:-3], b"", record(4, 1, 2, -1, 1)])
    yield "view_and_stop_at_second", batch_input(0x29, 0x00, [2, 0, 3, 0],
                                                 [two_records(2, 5), None, None, None, None])
    yield "journal_beside", batch_input(0x14, 0x00, four, [two_records(4, 1)] * 5,
                                        raw_database=database([CREATE, insert(TYPICAL)]),
                                        journal=bytes(range(80)))
    db, journal = hot_journal_pair()
    yield "hot_journal", batch_input(0x14, 0x00, four, [two_records(4, 1)] + [None] * 4,
                                     raw_database=db, journal=journal)
    yield "raw_not_a_database", batch_input(0x44, 0x00, four, [None] * 5,
                                            raw_database=b"SQLite format 3\x00" + bytes(64))


def write(folder, name, data):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def main():
    for name, data in band_corpus():
        write(BAND_DIR, name, data)
    for name, data in station_corpus():
        write(STATION_DIR, name, data)
    for name, data in batch_corpus():
        write(BATCH_DIR, name, data)


if __name__ == "__main__":
    main()
