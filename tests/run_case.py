#!/usr/bin/env python3
"""Runs one program case: a .case file holding a BASIC program with its
command line, input, expected output, error lines and exit status.

A case file is a header of "key: value" lines, then sections started by
"=== NAME" lines:
  args: words     command line after the interpreter (default: {prog});
                  {prog} is the program file, {dir} the case's directory
  status: N       expected exit status (default 0)
  timeout: S      seconds before the case counts as hung (default 20)
  === program     the program, written to <case name>.orv
  === file NAME   a further file placed beside the program (a library, data)
  === stdin       standard input (none: standard input is empty)
  === stdout      expected standard output, exactly
  === stderr      expected standard error, exactly (known platform noise
                  lines are ignored); omitted means "must be empty"
  === stderr-has  lines that must each appear in standard error
  === check NAME  the expected content of a file the program writes
Lines of the header starting with "#" are comments.
"""
import difflib
import os
import re
import shlex
import subprocess
import sys
import tempfile

NOISE = re.compile(r"XDG_RUNTIME_DIR|propagateSizeHints|Failed to set fd limit|QStandardPaths")


def parse(path):
    header, sections, order = {}, {}, []
    name = None
    with open(path, encoding="utf-8", errors="surrogateescape") as f:
        text = f.read()
    for line in text.splitlines(keepends=True):
        if line.startswith("=== "):
            name = line[4:].strip()
            sections[name] = ""
            order.append(name)
        elif name is None:
            stripped = line.strip()
            if stripped and not stripped.startswith("#"):
                key, _, value = stripped.partition(":")
                header[key.strip()] = value.strip()
        else:
            sections[name] += line
    return header, sections


def diff(kind, expected, actual):
    lines = difflib.unified_diff(expected.splitlines(keepends=True), actual.splitlines(keepends=True),
                                 f"expected {kind}", f"actual {kind}")
    return "".join(lines)


def main():
    orv, case = sys.argv[1], sys.argv[2]
    header, sections = parse(case)
    base = os.path.splitext(os.path.basename(case))[0]
    with tempfile.TemporaryDirectory(prefix="orv-case-") as work:
        prog = os.path.join(work, base + ".orv")
        with open(prog, "w", encoding="utf-8", errors="surrogateescape") as f:
            f.write(sections.get("program", ""))
        for key, content in sections.items():
            if key.startswith("file "):
                target = os.path.join(work, key[5:].strip())
                os.makedirs(os.path.dirname(target), exist_ok=True)
                with open(target, "w", encoding="utf-8", errors="surrogateescape") as f:
                    f.write(content)
        args = header.get("args", "{prog}")
        words = [w.replace("{prog}", base + ".orv").replace("{dir}", work) for w in shlex.split(args)]
        stdin = sections.get("stdin")
        env = dict(os.environ, HOME=work, QT_QPA_PLATFORM=os.environ.get("QT_QPA_PLATFORM", "offscreen"))
        try:
            run = subprocess.run([orv] + words, cwd=work, env=env,
                                 input=(stdin.encode("utf-8", "surrogateescape") if stdin is not None else b""),
                                 capture_output=True, timeout=float(header.get("timeout", "20")))
        except subprocess.TimeoutExpired:
            print(f"{case}: timed out")
            return 1
        out = run.stdout.decode("utf-8", "surrogateescape")
        err = run.stderr.decode("utf-8", "surrogateescape")
        err = "".join(l for l in err.splitlines(keepends=True) if not NOISE.search(l))
        failures = []
        status = int(header.get("status", "0")) & 0xFF
        if run.returncode != status:
            failures.append(f"exit status {run.returncode}, expected {status}")
        expected_out = sections.get("stdout", "").replace("{dir}", work)
        if out != expected_out:
            failures.append(diff("stdout", expected_out, out))
        if "stderr" in sections or "stderr-has" not in sections:
            expected_err = sections.get("stderr", "").replace("{dir}", work)
            if err != expected_err:
                failures.append(diff("stderr", expected_err, err))
        for line in sections.get("stderr-has", "").splitlines():
            if line and line.replace("{dir}", work) not in err:
                failures.append(f"stderr lacks: {line}\n--- stderr was:\n{err}")
        for key, content in sections.items():
            if key.startswith("check "):
                target = os.path.join(work, key[6:].strip())
                try:
                    with open(target, encoding="utf-8", errors="surrogateescape") as f:
                        actual = f.read()
                except OSError as e:
                    failures.append(f"{key[6:].strip()}: {e}")
                    continue
                if actual != content:
                    failures.append(diff(key[6:].strip(), content, actual))
        if failures:
            print(f"FAIL {case}")
            for failure in failures:
                print(failure)
            return 1
        return 0


if __name__ == "__main__":
    sys.exit(main())
