#!/usr/bin/python3
"""Recordings in deep folders under Windows: the same recording imported from a short path and
from paths whose .mtb path is 259, 260, 300 and 1,000 characters long (its band files one more),
given as a full path ("Z:\\...") and as one relative to the host's working folder, each split
into a folder text and an entry that fit their 512 characters. The host must receive exactly the
calls of the short path every time: the database and all five band files open at any length.
The folders must be left as they were.

Usage: long_paths.py --host "wine .../pyxhost.exe" --k7synth PATH --work DIR
"""
import argparse
import os
import shlex
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from run_case import compare_folders, release, snapshot  # noqa: E402

LENGTHS = [259, 260, 300, 1000]
TEXT_WIDTH = 512  # the request's folder text and each entry are cut there
RECORDING = ["--name", "S01", "--channels", "2", "--records", "3", "--scans", "4",
             "--boundary", "1:2:1", "--content", "ramp"]


def windows_path(unix_path):
    return "Z:" + unix_path.replace("/", "\\")


def deep_names(length):
    """Folder names (each at most 50 characters) whose joined length with separators is `length`."""
    names = []
    while length > 0:
        take = min(50, length)
        if 0 < length - take - 1 < 2:  # leave no leftover too short to be a name
            take -= 2
        names.append("d" * take)
        length -= take + 1
    return names


def deep_path(start, length):
    """A folder text (`start` and deep names, at most 500 characters) and an entry (more names and
    S01.mtb, within its width) that join with a separator into exactly `length` characters; and
    the names of the folders in order."""
    folder_length = min(500, length - 1 - len("S01.mtb"))
    if length - folder_length - 1 == len("S01.mtb") + 1:  # no room for a name of its own
        folder_length -= 2
    folder_names = deep_names(folder_length - len(start) - 1)
    entry_length = length - folder_length - 1
    entry_names = deep_names(entry_length - len("S01.mtb") - 1) if entry_length > 7 else []
    folder = "\\".join([start] + folder_names)
    entry = "\\".join(entry_names + ["S01.mtb"])
    assert len(folder) < TEXT_WIDTH and len(entry) <= TEXT_WIDTH
    assert len(folder + "\\" + entry) == length, (len(folder + "\\" + entry), length)
    return folder, entry, folder_names + entry_names


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--host", required=True)
    ap.add_argument("--k7synth", required=True)
    ap.add_argument("--work", required=True)
    args = ap.parse_args()
    work = os.path.abspath(args.work)
    release(work)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    env = dict(os.environ, WINEDEBUG="-all")

    short = os.path.join(work, "short")
    os.makedirs(short)
    subprocess.run([args.k7synth, "--out", short] + RECORDING, check=True, capture_output=True)

    def make_recording(unix_folder):
        # Copied: the native generator's SQLite takes no path this long.
        os.makedirs(unix_folder, exist_ok=True)
        for name in os.listdir(short):
            shutil.copy(os.path.join(short, name), unix_folder)

    def run(folder, entry):
        r = subprocess.run(shlex.split(args.host) + ["import", "--folder", folder, "--values",
                                                     entry], cwd=work, env=env,
                           capture_output=True, timeout=120)
        if r.returncode != 0:
            sys.exit(f"the host exited with {r.returncode}: {r.stderr.decode(errors='replace')}")
        return r.stdout.decode(errors="replace").replace("\r\n", "\n")

    expected = run(windows_path(short), "S01.mtb")
    if "RegisterSeries" not in expected or expected.count("PutSamples") != 5 * 3:
        sys.exit("the short path does not import the whole recording:\n" + expected)

    failures = 0
    for length in LENGTHS:
        # A full path: Z:\<work>\full<L>\d...\d\S01.mtb of exactly `length` characters.
        folder, entry, names = deep_path(windows_path(os.path.join(work, f"full{length}")), length)
        unix_folder = os.path.join(work, f"full{length}", *names)
        # A relative path: rel<L>\d...\d\S01.mtb of exactly `length` characters, from the
        # host's working folder.
        rel_folder, rel_entry, rel_names = deep_path(f"rel{length}", length)
        rel_unix_folder = os.path.join(work, f"rel{length}", *rel_names)

        for what, unix, folder_text, entry_text in [
                ("full", unix_folder, folder, entry),
                ("relative", rel_unix_folder, rel_folder, rel_entry)]:
            make_recording(unix)
            before = snapshot(work)
            got = run(folder_text, entry_text)
            changed = compare_folders(before, snapshot(work))
            ok = got == expected and not changed
            failures += 0 if ok else 1
            print(f"{what} path of {length} characters: {'as from the short path' if ok else 'DIFFERS'}")
            if got != expected:
                print(got)
            for line in changed:
                print(f"  the import changed the folder: {line}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
