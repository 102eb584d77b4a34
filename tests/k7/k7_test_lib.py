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
    r = subprocess.run(["xmllint", "--noout", "--schema", schema, xml], capture_output=True, text=True)
    t.check(r.returncode == 0, f"{label}: {os.path.basename(xml)} validates against the schema "
                               f"({r.stderr.strip()})")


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
