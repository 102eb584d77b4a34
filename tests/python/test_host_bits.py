"""values() and counts() against what the reference host receives, bit for bit: every recording of
every end-to-end case (tests/e2e/cases, made by the cases' own set-up lines, damaged ones among
them) and the demo recording, each imported by pyxhost with every sample value printed."""
import os
import pathlib
import shlex
import subprocess
import sys

import numpy
import pytest

import k7
from conftest import ROOT, host_values, program

E2E = ROOT / "tests" / "e2e"
sys.path.insert(0, str(E2E))
import run_case  # noqa: E402  the cases' own reader and set-up helpers

CASES = sorted((E2E / "cases").glob("*.case"))


def set_up(case, work):
    """Runs the case's set-up lines in `work`, as run_case.py does; False where a require line
    fails (the case cannot be made here)."""
    setup, _, _, _, _ = run_case.parse(case)
    env = dict(os.environ, K7SYNTH=program("k7synth"), LC_ALL="C.UTF-8",
               DATABASE_STATE=sys.executable + " " + str(E2E / "database_state.py"))
    for kind, command in setup:
        r = subprocess.run(["bash", "-euo", "pipefail", "-c", command], cwd=work, env=env,
                           capture_output=True)
        if r.returncode != 0:
            if kind == "require":
                return False
            raise AssertionError(f"set-up failed: {command}: {r.stdout + r.stderr}")
    return True


def recordings(work):
    """Every regular .mtb file below `work` (the extension in any case)."""
    found = []
    for root, dirs, files in os.walk(os.fsencode(work)):
        dirs.sort()
        for name in sorted(files):
            path = os.path.join(root, name)
            if name.lower().endswith(b".mtb") and os.path.isfile(path):
                found.append(path)
    return found


def host_blocks(path):
    """What pyxhost hands over when it imports the recording: float32 blocks per band (band 1
    from the registration on, each later band from its first mark) and whether it registered."""
    folder, name = os.path.split(path)
    r = subprocess.run([program("pyxhost"), "import", "--folder", folder, "--values", "--", name],
                       capture_output=True, timeout=300)
    assert r.returncode == 0, r.stderr
    bands = {n: [] for n in range(1, 6)}
    band, registered, shape = None, False, None
    for line in r.stdout.split(b"\n"):
        if line.startswith(b"RegisterSeries "):
            band, registered = 1, True
        elif line.startswith(b"MarkSegment "):
            band = int(line.split(b" ")[1].split(b"=")[1])
        elif line.startswith(b"PutSamples "):
            fields = dict(f.split(b"=") for f in line.split(b" ")[1:])
            shape = (int(fields[b"scans"]), int(fields[b"channels"]))
        elif line.startswith(b"  values"):
            words = line.split()[1:]
            # The shortest decimal of a float read as a double rounds back to that float.
            block = numpy.array(words, dtype=numpy.float64).astype(numpy.float32)
            bands[band].append(block.reshape(shape))
    return bands, registered


def compare(path):
    """The module against the host for one recording; what was compared, for the summary."""
    blocks, registered = host_blocks(path)
    try:
        rec = k7.open(path)
    except k7.RecordingError as e:
        assert not registered and not any(blocks.values()), f"{e}: but the host received samples"
        return "skipped"
    inspected = rec.inspect()["bands"]
    for n in range(1, 6):
        band = rec.band(n)
        values, counts = band.values(), band.counts()
        if inspected and not inspected[n - 1]["present"]:
            # a missing file: the host is given a mark and a block of two scans of zeros, the
            # module no sample
            assert values.shape == (0, len(band.channels))
            assert all(not b.any() and b.shape[0] == 2 for b in blocks[n])
            continue
        host = (numpy.concatenate(blocks[n]) if blocks[n]
                else numpy.zeros((0, len(band.channels)), numpy.float32))
        assert values.shape == host.shape, (path, n)
        assert numpy.array_equal(values.view(numpy.uint32), host.view(numpy.uint32)), (path, n)
        assert numpy.array_equal(host_values(counts).view(numpy.uint32),
                                 host.view(numpy.uint32)), (path, n)
    return "compared"


@pytest.mark.parametrize("case", CASES, ids=[c.stem for c in CASES])
def test_every_recording_of_the_case(tmp_path, case):
    work = tmp_path / "work"
    work.mkdir()
    try:
        if not set_up(case, work):
            pytest.skip("the case's require line fails here")
        found = recordings(work)
        outcomes = [compare(path) for path in found]
        if found:
            print(f"{case.stem}: {outcomes.count('compared')} compared, "
                  f"{outcomes.count('skipped')} skipped by both")
    finally:
        run_case.release(str(work))


def test_the_demo_recording(demo):
    assert compare(os.fsencode(demo)) == "compared"
