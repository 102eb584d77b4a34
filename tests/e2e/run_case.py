#!/usr/bin/python3
"""Runs one end-to-end case through the reference host and compares what it prints.

Usage: run_case.py --host "CMD ..." --k7synth PATH --work DIR CASE

A case file holds, in this order:
  # comment lines
  setup: SHELL COMMAND        run with bash in the case's work folder; $K7SYNTH is the generator
  run: PYXHOST ARGUMENTS      the reference host's arguments, split like a shell would
  run-exit: N PYXHOST ARGUMENTS   the same, for a run that must end with exit status N (a run:
                              line must end with 0); what it writes to stderr follows its
                              output, each line as "stderr: LINE"
  expect:                     every following line is one expected output line, exactly
  after: SHELL COMMAND        run after the host, in the work folder; must succeed
  expect-file: NAME           or: the expected lines are in NAME (written by a setup step)
Several setup and run lines may appear; the outputs of the runs are concatenated.
A case with neither expect section compares the host with --reference-host (the same runs through
another build of the host and plug-in), byte for byte.
"""
import argparse
import os
import shlex
import shutil
import subprocess
import sys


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
            setup.append(line[len("setup:"):].strip())
        elif line.startswith("after:"):
            after.append(line[len("after:"):].strip())
        elif line.startswith("run:"):
            runs.append((None, shlex.split(line[len("run:"):].strip())))
        elif line.startswith("run-exit:"):
            status, _, arguments = line[len("run-exit:"):].strip().partition(" ")
            runs.append((int(status), shlex.split(arguments)))
        elif line.strip() == "expect:":
            expect = []
        elif line.startswith("expect-file:"):
            expect_file = line[len("expect-file:"):].strip()
        else:
            sys.exit(f"{path}:{i + 1}: cannot read: {line}")
    return setup, runs, after, expect, expect_file


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--host", required=True)
    ap.add_argument("--k7synth", required=True)
    ap.add_argument("--work", required=True)
    ap.add_argument("--reference-host")
    ap.add_argument("case")
    args = ap.parse_args()

    setup, runs, after, expect, expect_file = parse(args.case)
    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)
    env = dict(os.environ, K7SYNTH=args.k7synth, WINEDEBUG="-all", LC_ALL="C.UTF-8")
    def shell(commands, what):
        for command in commands:
            r = subprocess.run(["bash", "-euo", "pipefail", "-c", command], cwd=args.work, env=env,
                               capture_output=True)
            if r.returncode != 0:
                sys.exit(f"{what} failed ({r.returncode}): {command}\n{r.stderr.decode(errors='replace')}")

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
        for status, run in runs:
            r = subprocess.run(shlex.split(host) + run, cwd=args.work, env=env, capture_output=True)
            if status is None:
                lines += text_lines(r.stdout)
            else:
                lines += text_lines(r.stdout) if r.stdout else []
                lines += ["stderr: " + line for line in text_lines(r.stderr)] if r.stderr else []
            if r.returncode != (status or 0):
                print(r.stderr.decode(errors="replace"))
                sys.exit(f"the host exited with {r.returncode}, not {status or 0}: {' '.join(run)}")
        return lines

    if expect is None:
        if not args.reference_host:
            sys.exit("a case without expected lines needs --reference-host")
        expect = run_all(args.reference_host)
    got = run_all(args.host)

    shell(after, "check")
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
    with open(os.path.join(args.work, "actual.txt"), "w", encoding="utf-8", errors="surrogateescape") as f:
        f.write("\n".join(got) + "\n")
    print(f"(all output in {os.path.join(args.work, 'actual.txt')})")
    return 1


if __name__ == "__main__":
    sys.exit(main())
