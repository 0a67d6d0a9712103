#!/usr/bin/env python3
"""Runs every program in examples/ and checks what it prints.

  check_examples.py ORV

For each examples/NAME.orv there is at least one run, described by files
in this folder named after it, NAME or NAME@VARIANT:
  .out           the exact standard output (required: it makes the run),
                 with the placeholders of .args
  .args          the words after orv, default "{examples}/NAME.orv";
                 {examples} is the examples folder, {here} this folder,
                 {work} the run's own empty folder, which is also the
                 current folder (so libraries are found beside the program)
  .in            standard input (default: none)
  .status        the exit status (default 0)
  .work-FILE     the exact content the run leaves in {work}/FILE
Standard error must be empty. An example without a run fails the check,
unless it waits for a user and is driven by a test of its own: then
NAME.tested-by names that test's script (relative to tests/), which must
exist and start the example by its file name.
"""
import glob
import os
import shlex
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
EXAMPLES = os.path.join(os.path.dirname(os.path.dirname(HERE)), "examples")


def read(path, default=None):
    if not os.path.exists(path):
        return default
    with open(path, encoding="utf-8") as f:
        return f.read()


def run(orv, stem):
    example = stem.split("@")[0]
    base = os.path.join(HERE, stem)
    failures = []
    with tempfile.TemporaryDirectory(prefix="orv-example-") as work:
        args = read(base + ".args", "{examples}/" + example + ".orv").strip()
        words = [w.replace("{examples}", EXAMPLES).replace("{here}", HERE).replace("{work}", work)
                 for w in shlex.split(args)]
        stdin = read(base + ".in", "")
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen", HOME=work)
        try:
            done = subprocess.run([orv] + words, cwd=work, input=stdin.encode(), capture_output=True,
                                  timeout=60, env=env)
        except subprocess.TimeoutExpired:
            return [f"{stem}: timed out"]
        out = done.stdout.decode("utf-8", "replace")
        err = done.stderr.decode("utf-8", "replace")
        status = int(read(base + ".status", "0").strip())
        if done.returncode != status & 0xFF:
            failures.append(f"{stem}: exit status {done.returncode}, expected {status}")
        expected = read(base + ".out").replace("{examples}", EXAMPLES).replace("{here}", HERE).replace("{work}", work)
        if out != expected:
            failures.append(f"{stem}: standard output differs:\n--- expected\n{expected}--- got\n{out}")
        if err:
            failures.append(f"{stem}: standard error:\n{err}")
        for check in glob.glob(base + ".work-*"):
            name = os.path.basename(check)[len(stem) + len(".work-"):]
            got = read(os.path.join(work, name))
            if got != read(check):
                failures.append(f"{stem}: {name} differs:\n--- expected\n{read(check)}--- got\n{got}")
    return failures


def main():
    orv = os.path.abspath(sys.argv[1])
    examples = sorted(os.path.splitext(os.path.basename(p))[0] for p in glob.glob(os.path.join(EXAMPLES, "*.orv")))
    stems = sorted(os.path.basename(p)[:-4] for p in glob.glob(os.path.join(HERE, "*.out")))
    failures = []
    for example in examples:
        driver = read(os.path.join(HERE, example + ".tested-by"))
        if driver is not None:
            script = read(os.path.join(os.path.dirname(HERE), driver.strip()), "")
            if example + ".orv" not in script:
                failures.append(f"examples/{example}.orv: {driver.strip()} does not run it")
            continue
        if not any(s == example or s.startswith(example + "@") for s in stems):
            failures.append(f"examples/{example}.orv is not run by any test (add tests/examples/{example}.out)")
    for stem in stems:
        if stem.split("@")[0] not in examples:
            failures.append(f"{stem}.out belongs to no example")
            continue
        failures += run(orv, stem)
    for failure in failures:
        print("FAIL", failure)
    if not failures:
        print(f"examples: {len(stems)} runs of {len(examples)} examples ok")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
