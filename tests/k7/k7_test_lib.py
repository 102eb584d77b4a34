"""Helpers shared by the k7 tests: running k7 (natively, or k7.exe under Wine) and k7synth in a
work folder, and reading a band file's records back as the record format says."""
import os
import shlex
import shutil
import struct
import subprocess
import sys


class Work:
    def __init__(self, k7, k7synth, work):
        self.k7 = shlex.split(k7)
        self.k7synth = k7synth
        self.root = work
        self.wine = any(os.path.basename(p).startswith("wine") for p in self.k7[:1])
        self.env = dict(os.environ, WINEDEBUG="-all", LC_ALL="C.UTF-8")
        shutil.rmtree(work, ignore_errors=True)
        os.makedirs(work)

    def folder(self, name):
        path = os.path.join(self.root, name)
        shutil.rmtree(path, ignore_errors=True)
        os.makedirs(path)
        return path

    def sh(self, cwd, command):
        r = subprocess.run(["bash", "-euo", "pipefail", "-c", command], cwd=cwd, env=dict(
            self.env, K7SYNTH=self.k7synth), capture_output=True, text=True)
        if r.returncode != 0:
            sys.exit(f"setup failed ({r.returncode}): {command}\n{r.stderr}")

    def run(self, cwd, args, prefix=()):
        r = subprocess.run(list(prefix) + self.k7 + list(args), cwd=cwd, env=self.env,
                           capture_output=True)
        out = r.stdout.decode("utf-8", errors="surrogateescape").replace("\r\n", "\n")
        err = r.stderr.decode("utf-8", errors="replace").replace("\r\n", "\n")
        return r.returncode, out, err


class Failures:
    def __init__(self):
        self.count = 0
        self.checks = 0

    def check(self, ok, what):
        self.checks += 1
        if not ok:
            self.count += 1
            print(f"FAIL: {what}")

    def equal(self, got, want, what):
        self.check(got == want, f"{what}: expected {want!r}, got {got!r}")

    def finish(self, name):
        print(f"{name}: {self.checks - self.count} passed, {self.count} failed")
        return 1 if self.count else 0


def band_records(path):
    """Yields (header fields, sample words) per whole record of a band file, in order, until the
    file ends or a record is cut off."""
    with open(path, "rb") as f:
        data = f.read()
    pos = 0
    while pos + 64 <= len(data):
        h = data[pos:pos + 64]
        channels = struct.unpack_from("<b", h, 16)[0]
        scans = struct.unpack_from("<i", h, 20)[0]
        index, flag = struct.unpack_from("<ii", h, 28)
        nominal = struct.unpack_from("<i", h, 40)[0]
        n = max(channels, 0) * max(scans, 0)
        if pos + 64 + 4 * n > len(data):
            return
        words = struct.unpack_from(f"<{n}I", data, pos + 64)
        yield dict(channels=channels, scans=scans, index=index, flag=flag, nominal=nominal), words
        pos += 64 + 4 * n


def count(word):
    """The 24-bit sample of a word, sign-extended."""
    v = word & 0xFFFFFF
    return v - (1 << 24) if v & 0x800000 else v


def write_stations(path, text):
    """A station table for --stations."""
    with open(path, "w", encoding="utf-8", newline="") as f:
        f.write(text)


def schema_check(t, schema, xml, label):
    """The StationXML document against the FDSN StationXML 1.2 schema, through xmllint; when the
    schema is not there, says so once and checks nothing."""
    if not os.path.exists(schema):
        if not getattr(schema_check, "said", False):
            print(f"schema checks skipped: no schema at {schema}")
            schema_check.said = True
        return
    r = subprocess.run(["xmllint", "--noout", "--schema", schema, xml], capture_output=True)
    t.check(r.returncode == 0, f"{label}: {os.path.basename(xml)} validates against the schema "
                               f"({r.stderr.decode('utf-8', 'replace').strip()})")


def mseed_codes(path):
    """The (network, station, location, channel) of every record of a miniSEED 2 file of
    4096-byte records, from each record's fixed header."""
    codes = set()
    with open(path, "rb") as f:
        data = f.read()
    for pos in range(0, len(data), 4096):
        h = data[pos:pos + 20].decode("ascii")
        codes.add((h[18:20].strip(), h[8:13].strip(), h[13:15].strip(), h[15:18].strip()))
    return codes


# Texts of the user's files as every output of k7 must hold them (StationXML, inspect's JSON and
# CSV, the module's inspect()): (what, the bytes, the text written). Each ill-formed UTF-8
# sequence gives one U+FFFD per maximal part of it, each control character and noncharacter one;
# valid text, however many bytes a character takes, passes unchanged.
TEXT_CASES = [
    ("surrogate U+D800", b"\xed\xa0\x80", "\ufffd" * 3),
    ("overlong U+002F", b"\xe0\x80\xaf", "\ufffd" * 3),
    ("U+FFFE", b"\xef\xbf\xbe", "\ufffd"),
    ("U+FFFF", b"\xef\xbf\xbf", "\ufffd"),
    ("past U+10FFFF", b"\xf4\x90\x80\x80", "\ufffd" * 4),
    ("cut short", b"\xf0\x9f\x98x", "\ufffdx"),
    ("stray bytes", b"\x80\xff", "\ufffd" * 2),
    ("controls U+0001 U+007F U+0085", b"\x01\x7f\xc2\x85", "\ufffd" * 3),
    ("noncharacters U+FDD0 U+1FFFF", b"\xef\xb7\x90\xf0\x9f\xbf\xbf", "\ufffd" * 2),
    ("Japanese", "日本語".encode(), "日本語"),
    ("emoji U+1F600", b"\xf0\x9f\x98\x80", "\U0001F600"),
    ("tab, line feed, U+FFFD", b"\t\n\xef\xbf\xbd", "\t\n\ufffd"),
]

# The words of the one line that says an output holds U+FFFD in place of what a text held.
REPLACED = ("U+FFFD in place of what is not valid text (bytes that are not UTF-8, control "
            "characters, noncharacters) in ")


def quoted(data):
    """Bytes as k7's messages show them: printable ASCII as it is, every other byte, ' and \\ as
    \\xhh."""
    return "".join(chr(b) if 0x20 <= b <= 0x7E and b not in b"'\\" else f"\\x{b:02x}" for b in data)


def text_recordings(w, folder):
    """One small recording per row of TEXT_CASES in `folder`, T01.mtb ..., its line name "L",
    the row's bytes and "." (so that the header's line text holds the row's bytes whole), its
    station 101, 102, ... A list of (name, station, the line as stored, the line every output
    holds)."""
    import sqlite3
    made = []
    for i, (_, data, text) in enumerate(TEXT_CASES):
        name, station, line = f"T{i + 1:02d}", 101 + i, b"L" + data + b"."
        w.sh(folder, f"$K7SYNTH --out . --name {name} --channels 2 --records 1 --scans 3 >/dev/null")
        db = sqlite3.connect(os.path.join(folder, name + ".mtb"))
        db.execute("UPDATE stationInfo SET lineName = CAST(? AS TEXT), station = ?", (line, station))
        db.commit()
        db.close()
        made.append((name, station, line, "L" + text + "."))
    return made
