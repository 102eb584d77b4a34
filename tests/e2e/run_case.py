#!/usr/bin/python3
"""Runs one end-to-end case through the reference host and compares what it prints.

Usage: run_case.py --host "CMD ..." --k7synth PATH --work DIR [--seal read-only|immutable] CASE

A case file holds, in this order:
  # comment lines
  setup: SHELL COMMAND        run with bash in the case's work folder; $K7SYNTH is the generator,
                              $DATABASE_STATE the tool that leaves a database in a given state
  require: SHELL COMMAND      a setup step that, when it fails, skips the case (exit status 77)
                              with its output as the reason, e.g. where the file system cannot
                              make a file immutable
  run: PYXHOST ARGUMENTS      the reference host's arguments, split like a shell would; leading
                              NAME=VALUE words set the run's environment, as in a shell (e.g.
                              LC_ALL=ja_JP.UTF-8, in which Wine's ANSI code page is 932)
  run-exit: N PYXHOST ARGUMENTS   the same, for a run that must end with exit status N (a run:
                              line must end with 0); what it writes to stderr follows its
                              output, each line as "stderr: LINE"
  expect:                     every following line is one expected output line, exactly
  after: SHELL COMMAND        run after the host, in the work folder; must succeed
  expect-file: NAME           or: the expected lines are in NAME (written by a setup step)
Several setup and run lines may appear; the outputs of the runs are concatenated.
A case with neither expect section compares the host with --reference-host (the same runs through
another build of the host and plug-in), byte for byte.

Every case also checks that the runs left the work folder as setup made it: the same entries,
each with the same type, permissions, size, link target and, for a file, the same SHA-256. The
plug-in never creates, changes or deletes a file. With --seal, every file and folder that setup
made is first taken out of reach: without write permission (read-only), or with the immutable
flag that not even root can override (immutable; the case is skipped where it cannot be set).
The host must then print the same lines.
"""
import argparse
import hashlib
import os
import re
import shlex
import shutil
import stat
import subprocess
import sys

SKIPPED = 77
RUN_TIMEOUT = 120  # seconds; a host that blocks fails the case instead of holding the test run


def parse(path):
    setup, runs, after, expect, expect_file = [], [], [], None, None
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    for i, line in enumerate(lines):
        if expect is not None:
            expect.append(line)
        elif line.startswith("#") or not line.strip():
            continue
        elif line.startswith("setup:"):
            setup.append(("setup", line[len("setup:"):].strip()))
        elif line.startswith("require:"):
            setup.append(("require", line[len("require:"):].strip()))
        elif line.startswith("after:"):
            after.append(line[len("after:"):].strip())
        elif line.startswith("run:"):
            runs.append((None,) + split_run(line[len("run:"):]))
        elif line.startswith("run-exit:"):
            status, _, arguments = line[len("run-exit:"):].strip().partition(" ")
            runs.append((int(status),) + split_run(arguments))
        elif line.strip() == "expect:":
            expect = []
        elif line.startswith("expect-file:"):
            expect_file = line[len("expect-file:"):].strip()
        else:
            sys.exit(f"{path}:{i + 1}: cannot read: {line}")
    return setup, runs, after, expect, expect_file


def split_run(text):
    """The run's own environment (its leading NAME=VALUE words) and the host's arguments."""
    words = shlex.split(text.strip())
    environment = {}
    while words and re.match(r"[A-Za-z_][A-Za-z0-9_]*=", words[0]):
        name, _, value = words.pop(0).partition("=")
        environment[name] = value
    return environment, words


def snapshot(folder):
    """Every entry below `folder`: type and permissions, size, link target, SHA-256 of a file."""
    entries = {}
    for root, dirs, files in os.walk(folder):
        for name in sorted(dirs + files):
            path = os.path.join(root, name)
            st = os.lstat(path)
            digest = target = ""
            if stat.S_ISREG(st.st_mode):
                h = hashlib.sha256()
                with open(path, "rb") as f:
                    for block in iter(lambda: f.read(1 << 20), b""):
                        h.update(block)
                digest = h.hexdigest()
            elif stat.S_ISLNK(st.st_mode):
                target = os.readlink(path)
            entries[os.path.relpath(path, folder)] = (stat.filemode(st.st_mode), st.st_size, target,
                                                      digest)
    return entries


def release(folder):
    """Lifts what setup may have put on the folder (immutable flags, read-only modes)."""
    if os.path.lexists(folder):
        subprocess.run(["chattr", "-R", "-i", folder], capture_output=True)
        subprocess.run(["chmod", "-R", "u+rwX", folder], capture_output=True)


def seal(folder, how):
    """Takes every regular file and folder below `folder` (and `folder`) out of the runs' reach."""
    paths = [folder]
    for root, dirs, files in os.walk(folder):
        for name in dirs + files:
            path = os.path.join(root, name)
            if stat.S_ISREG(os.lstat(path).st_mode) or stat.S_ISDIR(os.lstat(path).st_mode):
                paths.append(path)
    if how == "read-only":
        for path in paths:
            try:
                os.chmod(path, stat.S_IMODE(os.lstat(path).st_mode) & ~0o222)
            except PermissionError:
                pass  # immutable already: out of reach as it is
        return
    r = subprocess.run(["chattr", "+i"] + paths, capture_output=True)
    if r.returncode != 0:
        print(f"skipped: cannot make the folder immutable: {r.stderr.decode(errors='replace')}")
        sys.exit(SKIPPED)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--host", required=True)
    ap.add_argument("--k7synth", required=True)
    ap.add_argument("--work", required=True)
    ap.add_argument("--reference-host")
    ap.add_argument("--seal", choices=["read-only", "immutable"])
    ap.add_argument("case")
    args = ap.parse_args()

    setup, runs, after, expect, expect_file = parse(args.case)
    release(args.work)
    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)
    try:
        return run_case(args, setup, runs, after, expect, expect_file)
    finally:
        release(args.work)


def run_case(args, setup, runs, after, expect, expect_file):
    here = os.path.dirname(os.path.abspath(__file__))
    env = dict(os.environ, K7SYNTH=args.k7synth, WINEDEBUG="-all", LC_ALL="C.UTF-8",
               DATABASE_STATE=sys.executable + " " + os.path.join(here, "database_state.py"))
    def shell(commands, what):
        for kind, command in commands:
            r = subprocess.run(["bash", "-euo", "pipefail", "-c", command], cwd=args.work, env=env,
                               capture_output=True)
            if r.returncode == 0:
                continue
            output = (r.stdout + r.stderr).decode(errors="replace").strip()
            if kind == "require":
                print(f"skipped: {command}: {output}")
                sys.exit(SKIPPED)
            sys.exit(f"{what} failed ({r.returncode}): {command}\n{output}")

    shell(setup, "setup")
    if expect_file is not None:
        with open(os.path.join(args.work, expect_file), encoding="utf-8", errors="surrogateescape") as f:
            expect = f.read().split("\n")
        if expect and expect[-1] == "":
            expect.pop()

    def text_lines(data):
        text = data.decode("utf-8", errors="surrogateescape").replace("\r\n", "\n")
        return text.split("\n")[:-1] if text.endswith("\n") else text.split("\n")

    def run_all(host):
        lines = []
        for status, environment, run in runs:
            try:
                r = subprocess.run(shlex.split(host) + run, cwd=args.work,
                                   env=dict(env, **environment), capture_output=True,
                                   timeout=RUN_TIMEOUT)
            except subprocess.TimeoutExpired:
                sys.exit(f"the host did not finish within {RUN_TIMEOUT} s: {' '.join(run)}")
            if status is None:
                lines += text_lines(r.stdout)
            else:
                lines += text_lines(r.stdout) if r.stdout else []
                lines += ["stderr: " + line for line in text_lines(r.stderr)] if r.stderr else []
            if r.returncode != (status or 0):
                print(r.stderr.decode(errors="replace"))
                sys.exit(f"the host exited with {r.returncode}, not {status or 0}: {' '.join(run)}")
        return lines

    if args.seal:
        seal(args.work, args.seal)
    before = snapshot(args.work)
    if expect is None:
        if not args.reference_host:
            sys.exit("a case without expected lines needs --reference-host")
        expect = run_all(args.reference_host)
    got = run_all(args.host)
    changed = compare_folders(before, snapshot(args.work))
    if changed:
        print("the import changed the recording's folder:")
        for line in changed:
            print(f"  {line}")
        return 1

    shell([("after", command) for command in after], "check")
    if got == expect:
        print(f"{len(got)} lines as expected")
        return 0
    print("output differs from the expected lines")
    for n in range(max(len(got), len(expect))):
        g = got[n] if n < len(got) else "<none>"
        e = expect[n] if n < len(expect) else "<none>"
        if g != e:
            print(f"line {n + 1}:\n  expected: {e[:300]}\n  got:      {g[:300]}")
            break
    # Beside the work folder, which a case may have made read-only.
    actual = os.path.normpath(args.work) + ".actual.txt"
    with open(actual, "w", encoding="utf-8", errors="surrogateescape") as f:
        f.write("\n".join(got) + "\n")
    print(f"(all output in {actual})")
    return 1


def compare_folders(before, after):
    changed = []
    for name in sorted(set(before) | set(after)):
        if name not in after:
            changed.append(f"{name}: gone")
        elif name not in before:
            changed.append(f"{name}: new")
        elif before[name] != after[name]:
            changed.append(f"{name}: {before[name]} became {after[name]}")
    return changed


if __name__ == "__main__":
    sys.exit(main())
