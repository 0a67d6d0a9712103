#!/usr/bin/env python3
"""Replays inputs through the whole-program fuzz targets, one process each,
as the fuzzer ran them: fails on a signal (a crash, a sanitizer abort), a
sanitizer report or a hang.
usage: replay.py BINARY TIMEOUT FILE_OR_DIR..."""
import concurrent.futures
import os
import subprocess
import sys

REPORTS = (b"ERROR: AddressSanitizer", b"runtime error:", b"ERROR: LeakSanitizer", b"SUMMARY: UndefinedBehavior")


def files(paths):
    for path in paths:
        if os.path.isdir(path):
            for name in sorted(os.listdir(path)):
                full = os.path.join(path, name)
                if os.path.isfile(full) and not name.startswith(".") and name != "README.txt":
                    yield full
        elif os.path.isfile(path):
            yield path


def run(binary, timeout, path):
    try:
        done = subprocess.run([binary, path], stdin=subprocess.DEVNULL, capture_output=True, timeout=timeout,
                              cwd=os.environ.get("ORV_FUZZ_CWD"))
    except subprocess.TimeoutExpired:
        return f"{path}: hang (over {timeout} s)"
    if done.returncode < 0 or any(r in done.stderr for r in REPORTS):
        tail = done.stderr.decode("utf-8", "replace")[-3000:]
        return f"{path}: status {done.returncode}\n{tail}"
    return None


def main():
    binary, timeout, paths = sys.argv[1], float(sys.argv[2]), sys.argv[3:]
    inputs = list(files(paths))
    failures = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=min(8, os.cpu_count() or 1)) as pool:
        for result in pool.map(lambda p: run(binary, timeout, p), inputs):
            if result:
                failures.append(result)
    for failure in failures:
        print("FAIL", failure)
    print(f"replay {os.path.basename(binary)}: {len(inputs) - len(failures)} passed, {len(failures)} failed")
    return 1 if failures else 0


sys.exit(main())
