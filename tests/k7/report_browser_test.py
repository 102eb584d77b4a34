#!/usr/bin/python3
"""k7 report's pages in real browsers: headless Chromium and headless Firefox (Debian's chromium
and firefox-esr, installed by scripts/setup), each with a fresh profile in this test's work folder.

Usage: report_browser_test.py --k7 "CMD" --k7synth PATH --work DIR

A survey of three stations (one of them with the line name <script>alert(1)</script>, one placed
at the site </svg>) is reported; then
- Chromium: a control page that logs an error to the console must show in the captured log
  (--enable-logging=stderr --v=0), so that the capture is known to work; then the first page and
  every station's page, their DOM dumped (--dump-dom): the first page holds the map with a dot
  for every station, the timeline with a row for every station's band, the table with a row per
  station; each station's page a density figure of every band with a curve per channel and a
  coherence figure with Ex-Hy and Ey-Hx; the texts as text (no script element in the DOM); no
  console message for any of them; a screenshot of the first page and of one station's;
- Firefox: with devtools.console.stdout.content on, a control page's console.error must reach
  standard output; the same pages' screenshots, with no console line. Firefox prints no uncaught
  script errors there, so of Firefox's console only what a page logs is checked (the pages hold
  no script at all, which the Chromium DOM shows).
Then the demo survey (scripts/demo-survey: five stations, one recording damaged, one channel
saturated, one flat): its report's every page in Chromium (no console message; a density and a
coherence figure per band with samples, a curve per channel; the map's five stations, a timeline
bar per segment, the wrong channels linking to their stations' pages), the first page and the
damaged station's in both browsers' screenshots.
Every browser runs under a timeout; the screenshots are PNG files of the window's size that are
not one colour.
"""
import argparse
import html.parser
import json
import os
import subprocess
import sys
import zlib
import struct

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from k7_test_lib import Failures, Work, write_stations  # noqa: E402

TIMEOUT = 120
STATIONS = (3001, 3002, 3003)
SCRIPT_LINE = "<script>alert(1)</script>"
CONTROL = ("<!DOCTYPE html><html><body><p>control</p>"
           "<script>console.error('k7-control-error');</script></body></html>")


class Dom(html.parser.HTMLParser):
    """Elements (name, attributes) and text of a dumped DOM."""

    def __init__(self, text):
        super().__init__(convert_charrefs=True)
        self.elements, self.text = [], []
        self.feed(text)

    def handle_starttag(self, tag, attrs):
        self.elements.append((tag, dict(attrs)))

    def handle_data(self, data):
        self.text.append(data)

    def count(self, tag, **attrs):
        return sum(1 for t, a in self.elements
                   if t == tag and all(a.get(k.replace("_", "-")) == v for k, v in attrs.items()))


def run(args, env=None):
    try:
        r = subprocess.run(args, capture_output=True, timeout=TIMEOUT, env=env)
    except subprocess.TimeoutExpired:
        return None
    return r


def png_ok(path, width, height):
    """A PNG of the size asked for whose pixels are not all one colour."""
    try:
        data = open(path, "rb").read()
    except OSError:
        return False
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        return False
    w, h, depth, colour = struct.unpack(">IIBB", data[16:26])
    pos, idat = 8, b""
    while pos < len(data):
        n, kind = struct.unpack(">I4s", data[pos:pos + 8])
        if kind == b"IDAT":
            idat += data[pos + 8:pos + 8 + n]
        pos += 12 + n
    raw = zlib.decompress(idat)
    bpp = {2: 3, 6: 4}.get(colour, 1)
    stride = w * bpp + 1
    # Rows filtered "none" or "sub" alike: a page that is one colour leaves every row's bytes
    # after the first pixel the same as row 0's; any figure or text changes some.
    rows = {raw[y * stride + 1 + bpp:(y + 1) * stride] for y in range(0, h, 7)}
    return (w, h) == (width, height) and depth == 8 and len(rows) > 1


def chromium(profile, *args):
    return run(["chromium", "--headless", "--disable-gpu", "--no-sandbox",
                "--user-data-dir=" + profile, "--enable-logging=stderr", "--v=0",
                "--no-first-run", "--disable-extensions", *args])


def console_lines(stderr):
    return [line for line in stderr.decode("utf-8", "replace").splitlines() if ":CONSOLE" in line]


def firefox(profile, *args):
    env = dict(os.environ, HOME=profile, MOZ_HEADLESS="1")
    return run(["firefox-esr", "--headless", "-profile", profile, "-no-remote", *args], env=env)


def firefox_profile(path):
    os.makedirs(path)
    with open(os.path.join(path, "user.js"), "w") as f:
        f.write('user_pref("devtools.console.stdout.content", true);\n'
                'user_pref("browser.shell.checkDefaultBrowser", false);\n'
                'user_pref("toolkit.telemetry.reportingpolicy.firstRun", false);\n')
    return path


def chromium_dom(w, t, profile, path, what):
    """The page's DOM as Chromium dumps it, its console held to no message; None on a timeout."""
    r = chromium(os.path.join(w.root, profile), "--dump-dom", "file://" + path)
    if r is None:
        t.check(False, f"Chromium on {what}: timed out")
        return None
    t.equal(console_lines(r.stderr), [], f"Chromium's console on {what}")
    return Dom(r.stdout.decode("utf-8", "replace"))


def chromium_shot(w, t, tag, url, what):
    """Chromium's screenshot of the page (1200 x 1600), checked; the run's result."""
    shot = os.path.join(w.root, f"chromium-{tag}.png")
    r = chromium(os.path.join(w.root, f"chromium-shot-{tag}"), "--screenshot=" + shot,
                 "--window-size=1200,1600", url)
    t.check(r is not None and png_ok(shot, 1200, 1600), f"Chromium's screenshot of {what}")
    return r


def firefox_shot(w, t, tag, url, what):
    """Firefox's screenshot of the page (1200 x 1600) with a fresh profile, checked, and no
    console line."""
    shot = os.path.join(w.root, f"firefox-{tag}.png")
    r = firefox(firefox_profile(os.path.join(w.root, f"firefox-{tag}")), "--screenshot", shot,
                "--window-size=1200,1600", url)
    t.check(r is not None and png_ok(shot, 1200, 1600), f"Firefox's screenshot of {what}")
    lines = [line for line in (r.stdout + r.stderr).decode("utf-8", "replace").splitlines()
             if line.startswith("console.") or "JavaScript" in line] if r else ["timed out"]
    t.equal(lines, [], f"Firefox's console on {what}")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--k7", required=True)
    ap.add_argument("--k7synth", required=True)
    ap.add_argument("--work", required=True)
    a = ap.parse_args()
    w = Work(a.k7, a.k7synth, a.work)
    t = Failures()
    d = w.folder("survey")
    for i, station in enumerate(STATIONS):
        line = SCRIPT_LINE if i == 0 else "L7"
        w.sh(d, f"$K7SYNTH --out . --name R{i} --content noise:500:{i + 3} >/dev/null && "
                f"sqlite3 R{i}.mtb \"UPDATE stationInfo SET station = {station}, "
                f"lineName = '{line}'\"")
    write_stations(os.path.join(d, "stations.csv"),
                   "station,latitude,longitude,elevation,site\n"
                   "3001,45.10,6.20,900,</svg>\n3002,45.13,6.26,950,B\n3003,45.08,6.31,870,C\n")
    os.makedirs(os.path.join(d, "out"))
    status, _, err = w.run(d, ["report", ".", "--out", "out", "--stations", "stations.csv"])
    t.equal(status, 0, f"the report: {err}")
    out = os.path.join(d, "out")
    pages = {"index": os.path.join(out, "index.html")}
    for s in STATIONS:
        pages[str(s)] = os.path.join(out, "stations", f"{s}.html")

    control = os.path.join(w.root, "control.html")
    with open(control, "w") as f:
        f.write(CONTROL)
    r = chromium(os.path.join(w.root, "chromium-control"), "--dump-dom", "file://" + control)
    t.check(r is not None and any("k7-control-error" in line for line in console_lines(r.stderr)),
            "Chromium's console capture shows the control page's error")
    for name, path in pages.items():
        dom = chromium_dom(w, t, f"chromium-{name}", path, name)
        if dom is None:
            continue
        text = "".join(dom.text)
        t.equal(dom.count("script"), 0, f"{name}: no script element")
        if name == "index":
            t.equal(dom.count("svg"), 2, "the first page's map and timeline")
            t.equal(dom.count("circle", **{"class": "station"}), len(STATIONS), "a dot per station")
            t.equal(dom.count("rect", **{"class": "segment"}), 5 * len(STATIONS),
                    "a bar per station's band")
            t.equal(dom.count("g", **{"class": "scale-bar"}), 1, "the map's scale bar")
            t.equal(dom.count("g", **{"class": "north-arrow"}), 1, "the map's north arrow")
            t.check("</svg>" in text, "the site </svg> as text")
            t.equal(dom.count("tr") - 1, len(STATIONS), "a row per station")
        else:
            t.equal(dom.count("svg"), 10, f"{name}: two figures per band")
            for channel in ("Ex", "Ey", "Hx", "Hy"):
                t.equal(dom.count("path", data_series=channel), 5, f"{name}: {channel}'s curves")
            for pair in ("Ex-Hy", "Ey-Hx"):
                t.equal(dom.count("path", data_series=pair), 5, f"{name}: {pair}'s curves")
            if name == str(STATIONS[0]):
                t.check(SCRIPT_LINE in text, "the line name <script>... as text")
    for name in ("index", str(STATIONS[0])):
        r = chromium_shot(w, t, name, "file://" + pages[name], name)
        t.equal(console_lines(r.stderr) if r else [], [], f"Chromium's console on {name}")

    r = firefox(firefox_profile(os.path.join(w.root, "firefox-control")), "--screenshot",
                os.path.join(w.root, "firefox-control.png"), "file://" + control)
    t.check(r is not None and b"k7-control-error" in r.stdout + r.stderr,
            "Firefox's console on standard output shows the control page's error")
    for name in ("index", str(STATIONS[0])):
        firefox_shot(w, t, name, "file://" + pages[name], name)
    demo_survey(w, t)
    return t.finish("report_browser_test")


def demo_survey(w, t):
    """The demo survey (scripts/demo-survey): five stations, one recording damaged, one channel
    saturated, one flat; every page in Chromium (DOM, console) and the first page and the damaged
    station's in both browsers' screenshots."""
    d = os.path.join(w.root, "demo")
    script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts",
                          "demo-survey")
    subprocess.run([script, d], check=True, env=dict(os.environ, K7SYNTH=w.k7synth))
    os.makedirs(os.path.join(d, "out"))
    status, _, err = w.run(d, ["report", ".", "--out", "out", "--stations", "stations.csv"])
    t.equal(status, 1, f"the demo survey's report (a damaged recording): {err}")
    t.check("S04.mtb: not every byte was read; band 3:" in err and "band 4:" in err,
            f"the damaged recording's bands said: {err}")
    out = os.path.join(d, "out")
    report = json.load(open(os.path.join(out, "report.json"), encoding="utf-8"))
    suspects = {(s["station"], s["channel"]) for s in report["suspect_channels"]
                if "-" not in s["channel"]}
    t.equal(sorted(suspects), [("1002", "Ex"), ("1003", "Ey")], "the demo's wrong channels")
    segments = sum(len(b["segments"]) for r in report["recordings"] for b in r["bands"])
    for rec in report["recordings"]:
        name = rec["station"]
        path = os.path.join(out, "stations", f"{name}.html")
        dom = chromium_dom(w, t, f"chromium-demo-{name}", path, f"the demo's {name}")
        if dom is None:
            continue
        with_samples = sum(1 for b in rec["bands"] if any(x["samples"] for x in b["segments"]))
        t.equal(dom.count("svg"), 2 * with_samples, f"the demo's {name}: two figures per band")
        for channel in ("Ex", "Ey", "Hx", "Hy"):
            t.equal(dom.count("path", data_series=channel), with_samples,
                    f"the demo's {name}: {channel}'s curves")
    dom = chromium_dom(w, t, "chromium-demo-index", os.path.join(out, "index.html"),
                       "the demo's first page")
    if dom is not None:
        t.equal(dom.count("circle", **{"class": "station"}), 5, "the demo's map: five stations")
        t.equal(dom.count("rect", **{"class": "segment"}), segments,
                "the demo's timeline: a bar per segment")
        linked = {a.get("href", "").split("#")[0] for tag, a in dom.elements
                  if tag == "a" and "#band-" in a.get("href", "")}
        t.equal(sorted(linked), ["stations/1002.html", "stations/1003.html"],
                "the demo's wrong channels link to their stations' pages")
    for name, page in (("index", "index.html"), ("1004", "stations/1004.html")):
        url = "file://" + os.path.join(out, page)
        chromium_shot(w, t, f"demo-{name}", url, name)
        firefox_shot(w, t, f"demo-{name}", url, f"the demo's {name}")


if __name__ == "__main__":
    sys.exit(main())
