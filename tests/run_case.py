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
  In expected stdout and stderr, "{*}" matches any text within one line.
  A section ending in "{eof}" has no final line feed (a prompt, a file).
  === check NAME  the expected content of a file the program writes
Lines of the header starting with "#" are comments.

Executables and further commands:
  run: EXE        what step 1 starts instead of the interpreter: a path
                  relative to the case's directory, or a bare name looked up
                  through PATH
  cwd: SUB        directory (below the case's) step 1 runs in, created if needed
  path: SUB       directory (below the case's) put in front of PATH
  argsN, runN, cwdN, pathN, statusN (N = 2..9) and the sections stdinN,
  stdoutN, stderrN, stderr-hasN describe a further command, run after step
  1 in the same directory when argsN or runN is given; its checks are those
  of step 1. {orv} in args and expected output is the interpreter's path.
  === append NAME  creates NAME as the interpreter's bytes followed by this
                  text, executable (a hand-made bound program)
  === bound NAME  NAME must be the interpreter's bytes followed exactly by
                  this text, and executable

Both engines:
  Every case runs twice, each time in a fresh directory: on the default
  engine and with "-plain" put before the words of every step that starts
  the interpreter (a "run:" step starts what it names, as it is). Each run
  must meet the case's expectations, and the two runs must agree exactly on
  every step's standard output, standard error and exit status (the case's
  directory reads as "{dir}" and the interpreter's path as "{orv}" in both,
  and the wall-clock seconds of the closing "compilation time" note as
  "{*}").
  engines: differ WHY   lets the engines' output differ within the spans
                  that "{*}" matches in the expected sections (text that
                  changes from run to run, such as times); WHY says what
                  varies. Everything else must still agree.
"""
import difflib
import os
import re
import shlex
import subprocess
import sys
import tempfile

NOISE = re.compile(r"XDG_RUNTIME_DIR|propagateSizeHints|Failed to set fd limit|QStandardPaths")
# The closing note's wall-clock seconds, which no two runs need share.
TIMES = re.compile(r"(---Note: compilation time )\S+( second\(s\), execution )\S+$", re.M)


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
    # A section ending in "{eof}" ends right there, without a final line feed.
    for key, content in sections.items():
        if content.endswith("{eof}\n"):
            sections[key] = content[:-len("{eof}\n")]
    return header, sections


def same(expected, actual):
    """Exact comparison; "{*}" in an expected line stands for any text within
    that line (build dates, times, counts that are not the point)."""
    if "{*}" not in expected:
        return expected == actual
    pattern = "".join("[^\n]*" if part == "{*}" else re.escape(part) for part in re.split(r"(\{\*\})", expected))
    return re.fullmatch(pattern, actual) is not None


def diff(kind, expected, actual, labels=("expected", "actual")):
    lines = difflib.unified_diff(expected.splitlines(keepends=True), actual.splitlines(keepends=True),
                                 f"{labels[0]} {kind}", f"{labels[1]} {kind}")
    return "".join(lines)


def run_step(orv, header, sections, step, work, base, engine):
    """Runs one command of the case; returns its failures and what it gave
    (exit status, standard output, standard error)."""
    label = f" (command {step})" if step else ""
    if engine:
        label = f"{label} [{engine}]"
    default_args = "{prog}" if not step else ""
    args = header.get(f"args{step}", default_args)
    words = [w.replace("{prog}", base + ".orv").replace("{dir}", work).replace("{orv}", orv)
             for w in shlex.split(args)]
    exe = header.get(f"run{step}")
    if exe is None:
        command = [orv] + ENGINES[engine]
    elif "/" in exe:
        command = [os.path.join(work, exe) if not os.path.isabs(exe) else exe]
    else:
        command = [exe]
    cwd = os.path.join(work, header.get(f"cwd{step}", ""))
    os.makedirs(cwd, exist_ok=True)
    if exe is not None and "/" in exe and not os.path.isabs(exe):
        # Started with a relative name, as a user in that directory would.
        command = [os.path.relpath(command[0], cwd)]
        if "/" not in command[0]:
            command[0] = "./" + command[0]
    stdin = sections.get(f"stdin{step}")
    env = dict(os.environ, HOME=work, QT_QPA_PLATFORM=os.environ.get("QT_QPA_PLATFORM", "offscreen"))
    if f"path{step}" in header:
        env["PATH"] = os.path.normpath(os.path.join(work, header[f"path{step}"])) + os.pathsep + env.get("PATH", "")
    try:
        run = subprocess.run(command + words, cwd=cwd, env=env,
                             input=(stdin.encode("utf-8", "surrogateescape") if stdin is not None else b""),
                             capture_output=True, timeout=float(header.get("timeout", "20")))
    except subprocess.TimeoutExpired:
        return [f"timed out{label}"], None
    except OSError as e:
        return [f"could not start {command[0]}{label}: {e}"], None
    out = run.stdout.decode("utf-8", "surrogateescape")
    err = run.stderr.decode("utf-8", "surrogateescape")
    err = "".join(l for l in err.splitlines(keepends=True) if not NOISE.search(l))
    failures = []
    status = int(header.get(f"status{step}", "0")) & 0xFF
    if run.returncode != status:
        failures.append(f"exit status {run.returncode}, expected {status}{label}")
    expected_out = sections.get(f"stdout{step}", "").replace("{dir}", work).replace("{orv}", orv)
    if not same(expected_out, out):
        failures.append(diff("stdout" + label, expected_out, out))
    if f"stderr{step}" in sections or f"stderr-has{step}" not in sections:
        expected_err = sections.get(f"stderr{step}", "").replace("{dir}", work).replace("{orv}", orv)
        if not same(expected_err, err):
            failures.append(diff("stderr" + label, expected_err, err))
    for line in sections.get(f"stderr-has{step}", "").splitlines():
        if line and line.replace("{dir}", work).replace("{orv}", orv) not in err:
            failures.append(f"stderr{label} lacks: {line}\n--- stderr was:\n{err}")
    def neutral(text):
        return TIMES.sub(r"\1{*}\2{*}", text.replace(work, "{dir}").replace(orv, "{orv}"))
    return failures, (run.returncode, neutral(out), neutral(err))


# The words that choose each engine: the default one first.
ENGINES = {"": [], "plain": ["-plain"]}


def run_case(orv, case, header, sections, engine):
    """Runs every step of the case on one engine in a fresh directory;
    returns the failures and what each step gave."""
    base = os.path.splitext(os.path.basename(case))[0]
    results = {}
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
        with open(orv, "rb") as f:
            interpreter = f.read()
        for key, content in sections.items():
            if key.startswith("append "):
                target = os.path.join(work, key[7:].strip())
                os.makedirs(os.path.dirname(target), exist_ok=True)
                with open(target, "wb") as f:
                    f.write(interpreter + content.encode("utf-8", "surrogateescape"))
                os.chmod(target, 0o755)
        failures = []
        for step in [""] + [str(n) for n in range(2, 10)]:
            if step and f"args{step}" not in header and f"run{step}" not in header:
                continue
            step_failures, results[step] = run_step(orv, header, sections, step, work, base, engine)
            failures += step_failures
        for key, content in sections.items():
            if key.startswith("bound "):
                name = key[6:].strip()
                target = os.path.join(work, name)
                try:
                    with open(target, "rb") as f:
                        actual = f.read()
                except OSError as e:
                    failures.append(f"{name}: {e}")
                    continue
                if not actual.startswith(interpreter):
                    failures.append(f"{name}: does not start with the interpreter's bytes")
                    continue
                tail = actual[len(interpreter):].decode("utf-8", "surrogateescape")
                if tail != content:
                    failures.append(diff(f"{name} after the interpreter", content, tail))
                if not os.access(target, os.X_OK):
                    failures.append(f"{name}: not executable")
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
    return failures, results


def masked(expected, actual):
    """The actual text with the spans that "{*}" in the expected text
    matches blanked out, line by line; the text as it is when it does not
    match (the expectation check reports that)."""
    if "{*}" not in expected:
        return actual
    parts = re.split(r"(\{\*\})", expected)
    pattern = "".join("([^\n]*)" if part == "{*}" else re.escape(part) for part in parts)
    found = re.fullmatch(pattern, actual)
    if not found:
        return actual
    out, at = [], 0
    for i in range(1, (found.lastindex or 0) + 1):
        out.append(actual[at:found.start(i)])
        out.append("{*}")
        at = found.end(i)
    out.append(actual[at:])
    return "".join(out)


def compare_engines(header, sections, fused, plain):
    """The differences between the two engines' runs, step by step."""
    failures = []
    varies = header.get("engines", "").startswith("differ")
    for step, first in fused.items():
        second = plain.get(step)
        if first is None or second is None:
            continue  # not started or timed out: reported already
        label = f" (command {step})" if step else ""
        status, out, err = first
        other_status, other_out, other_err = second
        if varies:
            expected_out = sections.get(f"stdout{step}", "")
            expected_err = sections.get(f"stderr{step}", "")
            out, other_out = masked(expected_out, out), masked(expected_out, other_out)
            err, other_err = masked(expected_err, err), masked(expected_err, other_err)
        if status != other_status:
            failures.append(f"engines differ{label}: exit status {status}, with -plain {other_status}")
        if out != other_out:
            failures.append(f"engines differ{label} in stdout:\n" + diff("stdout", out, other_out, ("default engine", "-plain")))
        if err != other_err:
            failures.append(f"engines differ{label} in stderr:\n" + diff("stderr", err, other_err, ("default engine", "-plain")))
    return failures


def main():
    orv, case = os.path.abspath(sys.argv[1]), sys.argv[2]
    header, sections = parse(case)
    engines = header.get("engines", "")
    if engines and not re.fullmatch(r"differ\s+\S.*", engines):
        print(f"FAIL {case}\n'engines:' takes 'differ' and the reason why")
        return 1
    failures, fused = run_case(orv, case, header, sections, "")
    plain_failures, plain = run_case(orv, case, header, sections, "plain")
    failures += plain_failures + compare_engines(header, sections, fused, plain)
    if failures:
        print(f"FAIL {case}")
        for failure in failures:
            print(failure)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
