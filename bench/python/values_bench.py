"""band.values() against a plain read of the band file and against a numpy decoder of it.

    values_bench.py RECORDING.mtb [--band B] [--rounds N] [--cold-rounds N] [--times-only]

Measures, on band B (default 5) of the recording:
  read      numpy.fromfile of the band file into a new array (the same allocation and first
            touch of a new array that values() pays, and the same bytes read);
  read, 4 KiB pages
            the same without numpy's hint for huge pages, as an array from malloc is touched;
  values    k7.open(RECORDING).band(B).values();
  numpy     the numpy decoder of numpy_decoder.py, runs of equal records converted at once;
  by record the same decoder one record at a time (vectorised within each record).
First it checks that the numpy decoder gives bit for bit the array values() gives.

Times: page cache warm (every file read once before, as the other benchmarks do), rounds
alternating between the five, the best of each; and page cache cold, the recording's files (the
database and the band file) evicted before every measurement with POSIX_FADV_DONTNEED, which
drops only these files' clean pages and leaves the rest of the machine's cache alone.

Memory: each measurement in a child process of its own, its peak resident set (VmHWM, reset
through /proc/self/clear_refs once k7 and numpy are imported) above the resident set it had
then, against the size of the array made. to_xarray(): in a child process as well, whether its
variables are views of one array of the band's values (numpy.shares_memory of each variable,
as stored and as .values gives it, with the array at the root of the first one's views, which
holds just the band's samples), and whether its peak resident set stays within the samples,
the time coordinate (8 bytes a scan) and 16 MiB.

Every figure is printed; nothing here fails on a figure. A decoder that disagrees with values()
ends the run with status 1.
"""

import argparse
import gc
import importlib
import json
import os
import pathlib
import statistics
import subprocess
import sys
import time

import numpy as np

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
import numpy_decoder  # noqa: E402  (beside this file)

MIB = 1 << 20
BAND_COUNT = 5
# The goals the figures are printed against.
VALUES_OVER_READ_GOAL = 1.3
NUMPY_OVER_VALUES_GOAL = 5.0
MEMORY_GOAL_MIB = 16.0


def band_file(recording, band):
    """The band file of band `band` (1 to 5): the recording's name with the extension RTS and the
    band's file digit, 6 - band."""
    return recording.with_suffix(f".RTS{BAND_COUNT + 1 - band}")


def evict(paths):
    for path in paths:
        fd = os.open(path, os.O_RDONLY)
        try:
            os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)
        finally:
            os.close(fd)


def warm(paths):
    for path in paths:
        with open(path, "rb") as f:
            while f.read(MIB):
                pass


def status_kib(field):
    with open("/proc/self/status") as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    raise RuntimeError(f"/proc/self/status has no {field}")


def small_pages_read(path):
    """numpy.fromfile without numpy's hint for transparent huge pages (madvise MADV_HUGEPAGE on
    every large array it allocates): the array's memory first touched 4 KiB at a time, as any
    array from malloc is where the system gives huge pages only to memory that asks for them."""
    from numpy.core.multiarray import _set_madvise_hugepage

    was = _set_madvise_hugepage(False)
    try:
        return np.fromfile(path, dtype=np.uint8)
    finally:
        _set_madvise_hugepage(was)


def operations(recording, band, channels):
    import k7

    path = band_file(recording, band)
    return {
        "read": lambda: np.fromfile(path, dtype=np.uint8),
        "read, 4 KiB pages": lambda: small_pages_read(path),
        "values": lambda: k7.open(str(recording)).band(band).values(),
        "numpy": lambda: numpy_decoder.decode_values(path, channels),
        "by record": lambda: numpy_decoder.decode_values(path, channels, by_record=True),
    }


def child_memory(recording, band, channels, name):
    """In a child process: the peak resident set that operation `name` adds, and its array's
    size, as one JSON line."""
    run = operations(recording, band, channels)[name]
    gc.collect()
    with open("/proc/self/clear_refs", "w") as f:
        f.write("5")  # the peak resident set starts again from the present one
    before = status_kib("VmRSS")
    array = run()
    peak = status_kib("VmHWM")
    print(json.dumps({"peak_kib": peak - before, "array_bytes": int(array.nbytes)}))


def child_xarray(recording, band):
    """In a child process: whether to_xarray()'s variables are views of one values array (each
    shares memory with it), and the peak resident set that to_xarray() adds against that array
    and the time coordinate, as one JSON line."""
    import k7

    importlib.import_module("xarray")  # before the measurement, as numpy and k7 are

    b = k7.open(str(recording)).band(band)
    gc.collect()
    with open("/proc/self/clear_refs", "w") as f:
        f.write("5")
    before = status_kib("VmRSS")
    dataset = b.to_xarray()
    peak = status_kib("VmHWM")
    first = dataset[b.channels[0]].data
    values = first
    while isinstance(values.base, np.ndarray):
        values = values.base
    shared = {name: bool(np.shares_memory(dataset[name].data, values) and
                         np.shares_memory(dataset[name].values, values)) for name in b.channels}
    print(json.dumps({"shared": shared, "peak_kib": peak - before,
                      "values_bytes": int(values.nbytes),
                      "samples_bytes": int(len(first) * len(b.channels) * first.itemsize),
                      "time_bytes": int(dataset["time"].values.nbytes)}))


def in_child(arguments):
    out = subprocess.run([sys.executable, __file__] + arguments, check=True, text=True,
                         stdout=subprocess.PIPE).stdout
    return json.loads(out.strip().splitlines()[-1])


def timed(run):
    begin = time.perf_counter()
    result = run()
    seconds = time.perf_counter() - begin
    del result
    return seconds


def measure_times(ops, rounds, before_each):
    times = {name: [] for name in ops}
    for _ in range(rounds):
        for name, run in ops.items():
            before_each()
            gc.collect()
            times[name].append(timed(run))
    return times


def check_same(recording, band, channels):
    import k7

    values = k7.open(str(recording)).band(band).values()
    decoded = numpy_decoder.decode_values(band_file(recording, band), channels)
    print(f"values(): {values.dtype}, {values.shape[0]:,} scans x {values.shape[1]} channels, "
          f"{values.nbytes / MIB:.1f} MiB, C-contiguous {values.flags['C_CONTIGUOUS']}")
    if values.dtype != np.float32 or values.shape != decoded.shape:
        print(f"numpy decoder: {decoded.dtype} {decoded.shape}, not the {values.dtype} "
              f"{values.shape} of values(): NOT the same")
        return False
    differ = np.flatnonzero(values.reshape(-1).view(np.uint32) !=
                            decoded.reshape(-1).view(np.uint32))
    if differ.size:
        first = differ[0]
        print(f"numpy decoder: {differ.size:,} values differ from values(), the first at scan "
              f"{first // channels}, channel {first % channels}: {decoded.reshape(-1)[first]!r} "
              f"against {values.reshape(-1)[first]!r}: NOT the same")
        return False
    print("numpy decoder: bit for bit the same array as values()")
    return True


def verdict(met):
    return "met" if met else "not met"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("recording", type=pathlib.Path)
    parser.add_argument("--band", type=int, default=5, choices=range(1, BAND_COUNT + 1))
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--cold-rounds", type=int, default=3, help="0: warm only")
    parser.add_argument("--times-only", action="store_true", help="no memory, no to_xarray()")
    parser.add_argument("--child", choices=["read", "read, 4 KiB pages", "values", "numpy",
                                            "by record", "xarray"],
                        help=argparse.SUPPRESS)
    parser.add_argument("--channels", type=int, help=argparse.SUPPRESS)
    args = parser.parse_args()

    if args.child == "xarray":
        return child_xarray(args.recording, args.band)
    if args.child:
        return child_memory(args.recording, args.band, args.channels, args.child)

    import k7

    recording, band = args.recording, args.band
    path = band_file(recording, band)
    channels = len(k7.open(str(recording)).band(band).channels)
    size = path.stat().st_size
    print(f"band {band} of {recording}: {path.name}, {size:,} bytes, {channels} channels")
    print(f"load average {' '.join(open('/proc/loadavg').read().split()[:3])} "
          "(other work on the machine disturbs the figures)")
    thp = pathlib.Path("/sys/kernel/mm/transparent_hugepage/enabled")
    if thp.exists():
        print(f"transparent huge pages: {thp.read_text().strip()}")
    same = check_same(recording, band, channels)
    print()

    files = [recording, path]
    ops = operations(recording, band, channels)
    warm(files)
    for run in ops.values():  # one untimed round: imports, the first allocations
        timed(run)
    times = {"warm": measure_times(ops, args.rounds, lambda: None)}
    if args.cold_rounds > 0:
        times["cold"] = measure_times(ops, args.cold_rounds, lambda: evict(files))
        warm(files)

    best = {state: {name: min(t) for name, t in runs.items()} for state, runs in times.items()}
    print(f"== Times (best of {args.rounds} rounds warm" +
          (f", {args.cold_rounds} cold" if "cold" in times else "") + "; median in brackets)")
    print(f"{'':<34}" + "".join(f" {'page cache ' + state:>22}" for state in times))
    labels = {"read": "numpy.fromfile of the band file",
              "read, 4 KiB pages": "the same without huge pages",
              "values": f"k7 ... band({band}).values()",
              "numpy": "numpy decoder (runs of records)", "by record": "numpy decoder, by record"}
    for name, label in labels.items():
        cells = [f"{best[s][name]:.3f} s ({statistics.median(t[name]):.3f})"
                 for s, t in times.items()]
        print(f"{label:<34}" + "".join(f" {cell:>22}" for cell in cells))
    print()
    for state in times:
        b = best[state]
        r = b["values"] / b["read"]
        r4 = b["values"] / b["read, 4 KiB pages"]
        n = b["numpy"] / b["values"]
        nr = b["by record"] / b["values"]
        print(f"{state}: values/read {r:.2f} (goal <= {VALUES_OVER_READ_GOAL}: "
              f"{verdict(r <= VALUES_OVER_READ_GOAL)}; {r4:.2f} against the read without huge "
              f"pages); numpy/values {n:.2f}, by record/values "
              f"{nr:.2f} (goal >= {NUMPY_OVER_VALUES_GOAL:g}: {verdict(n >= NUMPY_OVER_VALUES_GOAL)}"
              f" against the decoder of runs, {verdict(nr >= NUMPY_OVER_VALUES_GOAL)} by record)")
    print()
    if args.times_only:
        return 0 if same else 1

    print("== Peak memory (each in a child process of its own: peak resident set added, less the "
          "array's size)")
    child = [str(recording), "--band", str(band), "--channels", str(channels), "--child"]
    memory = {}
    for name, label in labels.items():
        m = in_child(child + [name])
        over = m["peak_kib"] / 1024 - m["array_bytes"] / MIB
        memory[name] = over
        print(f"{label:<34} peak +{m['peak_kib'] / 1024:8.1f} MiB for an array of "
              f"{m['array_bytes'] / MIB:.1f} MiB: {over:+.1f} MiB above it")
    print(f"values(): {memory['values']:+.1f} MiB above the array (goal <= {MEMORY_GOAL_MIB:g} MiB:"
          f" {verdict(memory['values'] <= MEMORY_GOAL_MIB)})")
    print()

    print("== to_xarray()")
    if not hasattr(k7.Band, "to_xarray"):
        print("not in this build of the module: not measured")
        return 0 if same else 1
    x = in_child([str(recording), "--band", str(band), "--child", "xarray"])
    one_array = x["values_bytes"] == x["samples_bytes"]
    shared_all = all(x["shared"].values()) and one_array
    print("variables that are views of one array of the band's samples: " +
          ", ".join(f"{n} {'yes' if s else 'no'}" for n, s in x["shared"].items()) +
          f" (that array {x['values_bytes'] / MIB:.1f} MiB, the samples "
          f"{x['samples_bytes'] / MIB:.1f} MiB)")
    over = (x["peak_kib"] * 1024 - x["values_bytes"] - x["time_bytes"]) / MIB
    print(f"peak resident set added by to_xarray(): +{x['peak_kib'] / 1024:.1f} MiB: the samples "
          f"{x['values_bytes'] / MIB:.1f} MiB, the time coordinate {x['time_bytes'] / MIB:.1f} MiB "
          f"and {over:+.1f} MiB")
    no_copy = shared_all and over <= MEMORY_GOAL_MIB
    print(f"to_xarray() adds no copy of the samples: {'yes' if no_copy else 'NO'}")
    return 0 if same else 1


if __name__ == "__main__":
    sys.exit(main())
