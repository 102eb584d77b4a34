"""What the module's tests share: the build's programs and recordings made by k7synth.

The tests run with PYTHONPATH=<native tree>/python (CTest sets it, and K7_BIN to the tree's bin
folder); every recording is made afresh in pytest's temporary folders.
"""
import os
import pathlib
import subprocess

import pytest

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parent.parent
BIN = pathlib.Path(os.environ.get("K7_BIN", ROOT / "build" / "native" / "bin"))


def program(name):
    return str(BIN / name)


def synth(folder, *options, name="S01"):
    """A recording by k7synth in `folder`; the path of its .mtb."""
    subprocess.run([program("k7synth"), "--out", str(folder), "--name", name, *options],
                   check=True, capture_output=True)
    return folder / f"{name}.mtb"


@pytest.fixture(scope="session")
def demo(tmp_path_factory):
    """The demo recording (k7synth --demo): the .mtb's path."""
    return synth(tmp_path_factory.mktemp("demo"), "--demo")


@pytest.fixture(scope="session")
def odd(tmp_path_factory):
    """Records shorter and longer than a second (k7synth --preset odd-records): gaps, an overlap."""
    return synth(tmp_path_factory.mktemp("odd"), "--preset", "odd-records")


def k7_inspect_json(path):
    """The recording's object of `k7 inspect --json`."""
    import json
    r = subprocess.run([program("k7"), "inspect", "--json", os.fsencode(path)], capture_output=True)
    assert r.returncode in (0, 1), r.stderr
    document = json.loads(r.stdout)
    assert len(document["recordings"]) == 1
    return document["recordings"][0]


def band_file_words(band_path, channels, scans):
    """The sample words of the first `scans` scans of a band file, walked by its record headers
    (64 bytes; channelCount at 16, one byte; scanCount at 20, int32), as int32 scans x channels:
    the test's own reading of the record format."""
    import numpy
    data = pathlib.Path(band_path).read_bytes()
    blocks, offset, got = [], 0, 0
    while got < scans:
        count = int.from_bytes(data[offset + 20:offset + 24], "little", signed=True)
        n = max(count, 0)
        block = numpy.frombuffer(data, dtype="<i4", count=n * channels, offset=offset + 64)
        blocks.append(block.reshape(n, channels))
        offset += 64 + 4 * n * channels
        got += n
    words = numpy.concatenate(blocks) if blocks else numpy.zeros((0, channels), "<i4")
    assert words.shape[0] == scans
    return words


def sign_extended(words):
    """The low 24 bits of each word as two's complement."""
    return (words.astype("<i4") << 8) >> 8


VALUE_PER_COUNT = 625.0 / 2 ** 19


def host_values(counts):
    """The float each count gives the host: count x 625 / 2^19 (exact in double), rounded once."""
    import numpy
    return (counts.astype(numpy.float64) * VALUE_PER_COUNT).astype(numpy.float32)
