#!/usr/bin/python3
"""k7 plot: the bands of the odd-records recording as PNG figures, read back pixel by pixel.

Usage: plot_test.py --k7 "CMD" --k7synth PATH --work DIR

For every band of k7synth's odd-records recording: the image's size; in every channel's panel,
trace pixels in every pixel column that holds samples (band 2's overlapping segments too) and
none in the columns of the gap between the two segments (bands 4 and 5), reaching near the
panel's top and bottom (each panel scaled on its own); band 2's overlapped span shaded, no other
band's. Then what a scientist needs of a figure: a 12-day band drawn across and its time grid on
midnights UTC; a 0.025 s band with grid lines of several ticks; 20 samples across the figure each
marked and joined; two overlapping segments with the overlapped span shaded in every panel and a
legend; every text inside the figure, a long title and the last tick's label at the right edge
at any width; --clock-offset moving the texts and not the traces; a line name that is not valid text
drawn as valid text, the figure whole, and said on standard error. Then the failures: a missing band, a
band number out of range, an output folder that does
not exist.
"""
import argparse
import os
import struct
import sys
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from k7_test_lib import REPLACED, Failures, Work  # noqa: E402

# The figure's layout (tools/k7/band_plot.cpp, LayoutFor).
LEFT, RIGHT_MARGIN, TOP, PANEL, GAP, BOTTOM = 120, 30, 60, 200, 24, 70
TRACE = (0, 64, 166)  # the trace's colour, as cairo rounds 0.0, 0.25, 0.65
GRID = (225, 225, 225)  # grid lines at the ticks
SHADE = (255, 204, 140)  # overlapped spans
START = 1557657000  # k7synth's default start, 2019-05-12 10:30:00 UTC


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


def trace_rows(rows, x, top, colour=TRACE):
    """Rows of the panel at `top` whose pixel in column x is the trace's colour."""
    return [y for y in range(top, top + PANEL) if rows[y][3 * x:3 * x + 3] == bytes(colour)]


def grid_columns(rows, top, columns):
    """Columns of the plotting area (0 = its first) that are a vertical grid line in the panel at
    `top`: most of their pixels the grid's colour."""
    return [x for x in range(1, columns - 1)
            if len(trace_rows(rows, LEFT + x, top, GRID)) >= PANEL * 0.6]


def figures(t, w, width):
    """The figures of bands that are long, short, sparse and overlapping."""
    columns = width - RIGHT_MARGIN - LEFT
    d = w.folder("figures")

    def plot(name, synth, band, channels):
        w.sh(d, f"$K7SYNTH --out . --name {name} --channels {channels} {synth} >/dev/null")
        png = os.path.join(d, f"{name}.png")
        status, out, err = w.run(d, ["plot", f"{name}.mtb", "--band", str(band), "--out", png])
        t.equal(status, 0, f"{name}: exit status ({err.strip()})")
        wd, ht, rows = read_png(png)
        t.equal((wd, ht), (width, TOP + channels * PANEL + (channels - 1) * GAP + BOTTOM),
                f"{name}: size")
        return rows

    # 12 days at 15 Hz: 100 records of 155,520 scans (1.5 days each).
    days = 12
    rows = plot("days", "--bands 5 --scans 155520 --records 100 --content ramp", 1, 1)
    per_column = days * 86400 / columns
    drawn = [bool(trace_rows(rows, LEFT + x, TOP)) for x in range(columns)]
    t.check(all(drawn), "12 days: trace in every column")
    grid = grid_columns(rows, TOP, columns)
    midnights = [round((k * 86400 - START) / per_column) for k in range(START // 86400 + 1,
                                                                       (START + days * 86400) // 86400 + 1)]
    t.check(len(grid) >= 4, f"12 days: 4 or more ticks ({grid})")
    t.check(all(any(abs(g - m) <= 1 for m in midnights) for g in grid),
            f"12 days: ticks at midnights UTC ({grid}, midnights {midnights})")

    # 0.025 s at 192 kHz: the ticks inside the span fall on whole milliseconds.
    rows = plot("short", "--bands 1 --scans 4800 --records 1 --content ramp", 5, 1)
    grid = grid_columns(rows, TOP, columns)
    ms = columns / 25
    t.check(len(grid) >= 4, f"0.025 s: 4 or more ticks inside the span ({grid})")
    t.check(all(abs(g - round(g / ms) * ms) <= 1 for g in grid), f"0.025 s: ticks on milliseconds ({grid})")

    # 20 samples at 15 Hz across the figure: a marker of 5 x 5 pixels at each, lines between.
    rows = plot("sparse", "--bands 5 --scans 1 --records 20", 1, 1)
    at = [int(i * columns / 20) for i in range(20)]
    for i, x in enumerate(at):
        marked = [len(trace_rows(rows, LEFT + c, TOP)) >= 5 for c in range(x - 2, x + 3) if 0 <= c < columns]
        t.check(all(marked), f"sparse: sample {i} marked at column {x}")
    drawn = [bool(trace_rows(rows, LEFT + x, TOP)) for x in range(columns)]
    t.check(all(drawn[at[0]:at[-1] + 1]), "sparse: the samples joined by lines")
    t.check(not any(drawn[at[-1] + 3:]), "sparse: nothing after the last sample")

    # Two segments: [0 s, 4 s) and a boundary record at record 2, marked at 2 s, of 20 + 30 scans
    # (to 5.33 s): [2 s, 4 s) overlaps.
    rows = plot("overlap", "--bands 5 --scans 30 --records 4 --boundary 2:20:1", 1, 2)
    span = 2 + 50 / 15
    x0, x1 = 2 / span * columns, 4 / span * columns
    for c in range(2):
        top = TOP + c * (PANEL + GAP)
        shaded = [len(trace_rows(rows, LEFT + x, top, SHADE)) for x in range(columns)]
        white = [len(trace_rows(rows, LEFT + x, top, (255, 255, 255))) for x in range(columns)]
        t.check(all(not white[x] for x in range(columns) if x0 + 1 <= x <= x1 - 1),
                f"overlap: channel {c + 1}: the overlapped span shaded, no background in it")
        t.check(not any(shaded[x] for x in range(columns) if x < x0 - 1 or x > x1 + 1),
                f"overlap: channel {c + 1}: nothing shaded outside it")
    t.check(any(rows[y][3 * x:3 * x + 3] == bytes(SHADE) for y in range(TOP) for x in range(width)),
            "overlap: a legend above the panels")


def texts_inside(t, w):
    """Every text inside the figure: the last tick's label under the right edge of the plotting
    area (0.1 s at 192 kHz: its last tick, 10:30:00.10, at the span's end), a long title (a
    long line name and a clock offset), at the narrowest width and wider ones. No pixel of a
    text in the figure's two outermost columns on either side, where a text cut at the edge
    would leave its ink; no time label running into another (where there is no room for the
    next, a tick keeps its grid line only), and where two fit, the last label's ink past the last
    tick's column."""
    d = w.folder("inside")
    w.sh(d, "$K7SYNTH --out . --name S01 --channels 1 --bands 1 --scans 19200 --records 1 "
            "--content ramp >/dev/null && sqlite3 S01.mtb \"UPDATE stationInfo SET lineName = "
            "'Ridge road north of the river crossing, second spread'\"")
    for width in (200, 333, 800, 1600):
        png = os.path.join(d, f"w{width}.png")
        status, out, err = w.run(d, ["plot", "S01.mtb", "--band", "5", "--out", png, "--width",
                                     str(width), "--clock-offset", "-86400"])
        t.equal(status, 0, f"width {width}: exit status ({err.strip()})")
        wd, ht, rows = read_png(png)
        bottom = TOP + PANEL
        ink = lambda ys, xs: [x for y in ys for x in xs if rows[y][3 * x:3 * x + 3] != b"\xff" * 3]
        title, axis = range(0, TOP - 16), range(bottom + 2, ht)
        edges = [0, 1, wd - 2, wd - 1]
        t.equal((ink(title, edges), ink(axis, edges)), ([], []),
                f"width {width}: no text at the figure's edges (title, time axis)")
        t.check(bool(ink(title, range(wd))), f"width {width}: the title drawn")
        # The labels' ink in runs apart by 7 or more blank columns (a label's glyphs lie closer):
        # one label each, none run into another.
        labels = sorted(set(ink(range(bottom + 2, bottom + 22), range(wd))))
        runs = [[labels[0], labels[0]]] if labels else []
        for x in labels[1:]:
            if x - runs[-1][1] > 7:
                runs.append([x, x])
            runs[-1][1] = x
        t.check(bool(runs) and all(b - a < 90 for a, b in runs),
                f"width {width}: time labels clear of each other ({runs})")
        if width >= 333:  # room for two labels
            t.check(runs[-1][1] >= wd - RIGHT_MARGIN,
                    f"width {width}: the last tick's label drawn under it ({runs})")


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
        overlaps = any(b[0] < a[1] for a, b in zip(segs, segs[1:]))
        shaded = any(rows[y][3 * x:3 * x + 3] == bytes(SHADE) for y in range(ht) for x in range(0, wd, 7))
        t.check(shaded == overlaps,
                f"band {band}: " + ("the overlap shaded" if overlaps else "no overlap, nothing shaded"))
    figures(t, w, width)
    texts_inside(t, w)

    # --clock-offset moves the time axis and the title: the same traces, other texts.
    status, out, err = w.run(d, ["plot", "S01.mtb", "--band", "4", "--out", "band4-moved.png",
                                 "--clock-offset", "86400"])
    t.equal(status, 0, "clock offset: exit status")
    _, _, plain = read_png(os.path.join(d, "band4.png"))
    _, _, moved = read_png(os.path.join(d, "band4-moved.png"))
    panels = range(TOP, TOP + 4 * PANEL + 3 * GAP)
    t.check(all(plain[y] == moved[y] for y in panels) and plain != moved,
            "clock offset: the traces where they were, the texts moved")

    # A line name that is not valid text (a surrogate): the title made valid text, the figure
    # drawn whole, one line saying so.
    x = w.folder("text")
    w.sh(x, f"cp {d}/S01.* . && sqlite3 S01.mtb \"UPDATE stationInfo SET lineName = "
            "CAST(x'4cedA080' AS TEXT)\"")
    status, out, err = w.run(x, ["plot", "S01.mtb", "--band", "4", "--out", "band4.png"])
    t.equal(status, 0, "line name not valid text: exit status")
    t.equal(err, f"k7: {out.strip()}: {REPLACED}the line name of S01.mtb \"L\\xed\\xa0\\x80\"\n",
            "line name not valid text: one line saying so")
    _, _, replaced = read_png(os.path.join(x, "band4.png"))
    t.check(all(plain[y] == replaced[y] for y in panels) and plain != replaced,
            "line name not valid text: every panel drawn, the title another")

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
