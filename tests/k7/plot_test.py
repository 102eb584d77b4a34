#!/usr/bin/python3
"""k7 plot: the bands of the odd-records recording as PNG figures, read back pixel by pixel.

Usage: plot_test.py --k7 "CMD" --k7synth PATH --work DIR

For every band of k7synth's odd-records recording: the image's size; in every channel's panel,
trace pixels in every pixel column that holds samples (band 2's overlapping segments too) and
none in the columns of the gap between the two segments (bands 4 and 5), reaching near the
panel's top and bottom (each panel scaled on its
own). Then the failures: a missing band, a band number out of range, an output folder that does
not exist.
"""
import argparse
import os
import struct
import sys
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from k7_test_lib import Failures, Work  # noqa: E402

# The figure's layout (tools/k7/band_plot.cpp, LayoutFor).
LEFT, RIGHT_MARGIN, TOP, PANEL, GAP, BOTTOM = 120, 30, 60, 200, 24, 70
TRACE = (0, 64, 166)  # the trace's colour, as cairo rounds 0.0, 0.25, 0.65


def read_png(path):
    """Width, height and rows of (r, g, b) bytes of an 8-bit RGB or RGBA PNG."""
    data = open(path, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    pos, idat, width = 8, b"", None
    while pos < len(data):
        n, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + n]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            assert depth == 8 and colour in (2, 6), (depth, colour)
            bpp = 3 if colour == 2 else 4
        elif kind == b"IDAT":
            idat += body
        pos += 12 + n
    raw = zlib.decompress(idat)
    stride = width * bpp
    rows, prev = [], bytearray(stride)
    for y in range(height):
        f, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b, c = prev[i], prev[i - bpp] if i >= bpp else 0
            if f == 1:
                line[i] = (line[i] + a) & 255
            elif f == 2:
                line[i] = (line[i] + b) & 255
            elif f == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line) if bpp == 3 else bytes(v for k, v in enumerate(line) if k % 4 != 3))
        prev = line
    return width, height, rows


def trace_rows(rows, x, top):
    """Rows of the panel at `top` whose pixel in column x is the trace's colour."""
    return [y for y in range(top, top + PANEL) if rows[y][3 * x:3 * x + 3] == bytes(TRACE)]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--k7", required=True)
    ap.add_argument("--k7synth", required=True)
    ap.add_argument("--work", required=True)
    args = ap.parse_args()
    w = Work(args.k7, args.k7synth, args.work)
    t = Failures()
    d = w.folder("odd")
    w.sh(d, "$K7SYNTH --preset odd-records --out . --name S01 >/dev/null")
    width = 1600
    columns = width - RIGHT_MARGIN - LEFT
    # Per band: the odd records' segments in seconds after the start, [start, end); band 2's
    # second segment starts inside its first.
    segments = {1: [(0, 60), (60, 60 + 892 / 15)], 2: [(0, 60), (30, 30 + 8850 / 150)],
                3: [(0, 10), (10, 10 + 22800 / 2400)], 4: [(0, 0.8), (8, 8 + 18000 / 24000)],
                5: [(0, 8 * 4800 / 192000), (8, 8 + 36000 / 192000)]}
    for band, segs in segments.items():
        png = os.path.join(d, f"band{band}.png")
        status, out, err = w.run(d, ["plot", "S01.mtb", "--band", str(band), "--out", png])
        t.equal(status, 0, f"band {band}: exit status")
        t.equal(out.strip(), png, f"band {band}: prints the file's path")
        wd, ht, rows = read_png(png)
        t.equal((wd, ht), (width, TOP + 4 * PANEL + 3 * GAP + BOTTOM), f"band {band}: size")
        span = segs[-1][1]
        for c in range(4):
            top = TOP + c * (PANEL + GAP)
            drawn = [bool(trace_rows(rows, LEFT + x, top)) for x in range(columns)]
            inside = [x for x in range(columns)
                      if any(s / span * columns + 2 <= x <= e / span * columns - 2 for s, e in segs)]
            outside = [x for x in range(columns)
                       if all(not (s / span * columns - 2 <= x <= e / span * columns + 2) for s, e in segs)]
            t.check(all(drawn[x] for x in inside), f"band {band} channel {c + 1}: trace in every column with samples")
            t.check(not any(drawn[x] for x in outside), f"band {band} channel {c + 1}: nothing in the gap")
            ys = [y for x in inside[:200] for y in trace_rows(rows, LEFT + x, top)]
            # Scaled on its own: the sine spans the panel but for the 5 % margins.
            t.check(min(ys) - top <= PANEL * 0.08 and top + PANEL - max(ys) <= PANEL * 0.08,
                    f"band {band} channel {c + 1}: the panel's full height ({min(ys) - top}, {top + PANEL - max(ys)})")
        if band == 4:
            t.check(len(outside) > 1000, "band 4: the gap is most of the time axis")

    # --clock-offset moves the time axis and the title: the same traces, other texts.
    status, out, err = w.run(d, ["plot", "S01.mtb", "--band", "4", "--out", "band4-moved.png",
                                 "--clock-offset", "86400"])
    t.equal(status, 0, "clock offset: exit status")
    _, _, plain = read_png(os.path.join(d, "band4.png"))
    _, _, moved = read_png(os.path.join(d, "band4-moved.png"))
    panels = range(TOP, TOP + 4 * PANEL + 3 * GAP)
    t.check(all(plain[y] == moved[y] for y in panels) and plain != moved,
            "clock offset: the traces where they were, the texts moved")

    # Failures: one line, no file.
    w.sh(d, "rm S01.RTS3")
    status, out, err = w.run(d, ["plot", "S01.mtb", "--band", "3", "--out", "missing.png"])
    t.equal(status, 1, "missing band: exit 1")
    t.check(err.count("\n") == 1 and "band 3 delivered nothing: band file missing" in err, f"missing band: {err!r}")
    t.check(not os.path.exists(os.path.join(d, "missing.png")), "missing band: no file")
    for argv, what in [(["plot", "S01.mtb", "--band", "6", "--out", "x.png"], "band 6"),
                       (["plot", "S01.mtb", "--band", "1", "--out", "nowhere/x.png"], "no folder"),
                       (["plot", "nothere.mtb", "--band", "1", "--out", "x.png"], "no recording")]:
        status, out, err = w.run(d, argv)
        t.equal(status, 2, f"{what}: exit 2")
        t.check(err.count("\n") == 1 and err.startswith("k7: "), f"{what}: one line: {err!r}")
    t.equal(sorted(f for f in os.listdir(d) if not f.startswith("band")),
            sorted(["S01.mtb", "S01.RTS5", "S01.RTS4", "S01.RTS2", "S01.RTS1"]), "failures: nothing written")
    return t.finish("k7 plot")


if __name__ == "__main__":
    sys.exit(main())
