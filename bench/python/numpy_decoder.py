"""A band file decoded with numpy alone: the baseline that band.values() is measured against.

decode_values(path, channels) gives the float32 array, scans x channels, of the samples the host
receives from one band file of a recording whose series has `channels` channels. It walks the
records as the plug-in does and stops where the plug-in's band ends:

  record header, 64 bytes, little-endian (the fields read here):
    offset  width  field             rule
    16      int8   channelCount      must equal the series' channel count
    20      int32  scanCount         scans in the data block; 0 or less: an empty block
    28      int32  recordIndex       regular record: its 0-based position; boundary record: -1
    40      int32  nominalScanCount  equal to scanCount: a regular record; otherwise a boundary
  data block: channelCount x max(scanCount, 0) words of 4 bytes, scan by scan, one word per
  channel.

  The band ends at the end of the file, at a header cut short, at a record whose recordIndex or
  channelCount breaks the rule, and at a data block that reaches past the end of the file; the
  records before it are delivered whole.

  A sample word w becomes a value in three steps, each exact but the last: t = w << 8 as a
  signed 32-bit integer (256 times the low 24 bits read as two's complement), t as float32, and
  t x 625 / 2^27 in float32 (rounded to nearest, ties to even).

The work is vectorised: the whole file is read into one array, consecutive records of one size
are taken as a run (their headers checked at once, their blocks converted at once, a chunk of
records at a time so that the intermediate integers stay in the processor's cache); Python code
runs once per run of records, never per sample. A file of equal records is one run.

With `by_record` each record is checked and converted on its own instead, vectorised within
the record: the decoder a script that walks the records one at a time would be.

Run as a program it prints the shape of the array and the time the decoding took:
    python3 numpy_decoder.py BAND_FILE CHANNELS [--by-record]
"""

import struct
import sys
import time

import numpy as np

HEADER_BYTES = 64
WORD_BYTES = 4
# Word positions of the header fields within the header (byte offset / 4); channelCount is a
# byte of its own.
CHANNEL_COUNT_BYTE = 16
SCAN_COUNT_WORD = 5
RECORD_INDEX_WORD = 7
NOMINAL_SCAN_COUNT_WORD = 10
HEADER_WORDS = HEADER_BYTES // WORD_BYTES
BOUNDARY_INDEX = -1

# 625 x 2^-27 in single precision (bit pattern 0x369C4000): one step of t.
VALUE_PER_STEP = np.array([0x369C4000], dtype=np.uint32).view(np.float32)[0]

# Records whose headers are checked at once before the run is looked at again (doubled while the
# run holds, so that a file of equal records costs a few dozen checks in all).
FIRST_CHECK = 64
# Sample words converted at once: 256 Ki words, 1 MiB of intermediate integers.
CHUNK_WORDS = 1 << 18


def _run_length(words, raw, start, record, scans, record_words, channels, limit):
    """The number of records, of `limit` at most, from word `start` on that have `scans` scans
    and pass the checks, given that the first one does."""
    taken = 1
    step = FIRST_CHECK
    stride = record_words * WORD_BYTES
    while taken < limit:
        n = min(step, limit - taken)
        base = start + taken * record_words
        heads = np.lib.stride_tricks.as_strided(
            words[base:], shape=(n, HEADER_WORDS), strides=(stride, WORD_BYTES), writeable=False)
        counts = np.lib.stride_tricks.as_strided(
            raw[base * WORD_BYTES + CHANNEL_COUNT_BYTE:], shape=(n,), strides=(stride,),
            writeable=False).view(np.int8)
        found = heads[:, SCAN_COUNT_WORD]
        regular = heads[:, NOMINAL_SCAN_COUNT_WORD] == found
        positions = np.arange(record + taken, record + taken + n, dtype=np.int64)
        expected = np.where(regular, positions, BOUNDARY_INDEX)
        ok = (found == scans) & (heads[:, RECORD_INDEX_WORD] == expected) & (counts == channels)
        bad = np.flatnonzero(~ok)
        if bad.size:
            return taken + int(bad[0])
        taken += n
        step *= 2
    return taken


def _next_record(raw, offset, record, channels):
    """The scans of the record at byte `offset` when its header is whole and passes the checks
    and its data block lies within the file; None where the band ends."""
    if raw.size - offset < HEADER_BYTES:
        return None
    count, = struct.unpack_from("<b", raw, offset + CHANNEL_COUNT_BYTE)
    scans, index, nominal = struct.unpack_from("<i4xi4x4xi", raw,
                                               offset + SCAN_COUNT_WORD * WORD_BYTES)
    expected = record if nominal == scans else BOUNDARY_INDEX
    if index != expected or count != channels:
        return None
    if channels * max(scans, 0) * WORD_BYTES > raw.size - offset - HEADER_BYTES:
        return None
    return max(scans, 0)


def decode_runs(path, channels, by_record=False):
    """The delivered records of the band file as int32 arrays viewing the file's bytes, each
    (records, channels x scans): the word rows of the data blocks, headers left out; one array
    per run of records of one size (per record with `by_record`)."""
    raw = np.fromfile(path, dtype=np.uint8)
    words = raw[:raw.size - raw.size % WORD_BYTES].view("<i4")
    runs = []
    offset = 0  # bytes of the records taken so far
    record = 0  # records taken so far, boundary records included
    while (scans := _next_record(raw, offset, record, channels)) is not None:
        start = offset // WORD_BYTES
        block_words = channels * scans
        record_words = HEADER_WORDS + block_words
        if by_record:
            runs.append(words[start + HEADER_WORDS:start + record_words].reshape(1, block_words))
            n = 1
        else:
            fit = (raw.size - offset) // (record_words * WORD_BYTES)
            n = _run_length(words, raw, start, record, scans, record_words, channels, fit)
            runs.append(np.lib.stride_tricks.as_strided(
                words[start + HEADER_WORDS:], shape=(n, block_words),
                strides=(record_words * WORD_BYTES, WORD_BYTES), writeable=False))
        offset += n * record_words * WORD_BYTES
        record += n
    return runs


def decode_values(path, channels, by_record=False):
    """The float32 values of the band file, scans x channels, as the host receives them; with
    `by_record` every record is checked and converted on its own (vectorised within it)."""
    runs = decode_runs(path, channels, by_record)
    out = np.empty(sum(run.size for run in runs), dtype=np.float32)
    shifted = np.empty(CHUNK_WORDS, dtype=np.int32)
    at = 0
    for run in runs:
        records, block_words = run.shape
        per_chunk = max(1, CHUNK_WORDS // block_words) if block_words else records
        for first in range(0, records, per_chunk):
            part = run[first:first + per_chunk]
            n = part.size
            if n > shifted.size:
                shifted = np.empty(n, dtype=np.int32)
            t = shifted[:n].reshape(part.shape)
            np.left_shift(part, 8, out=t)
            # int32 to float32 is exact here (t has at most 24 significant bits); the one rounding
            # is the float32 product.
            np.multiply(t, VALUE_PER_STEP, out=out[at:at + n].reshape(part.shape),
                        dtype=np.float32, casting="unsafe")
            at += n
    return out.reshape(-1, channels)


def main(argv):
    by_record = "--by-record" in argv[1:]
    args = [a for a in argv[1:] if a != "--by-record"]
    if len(args) != 2:
        print("usage: numpy_decoder.py BAND_FILE CHANNELS [--by-record]", file=sys.stderr)
        return 2
    begin = time.perf_counter()
    values = decode_values(args[0], int(args[1]), by_record)
    seconds = time.perf_counter() - begin
    print(f"{args[0]}: {values.shape[0]} scans x {values.shape[1]} channels in {seconds:.3f} s")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
