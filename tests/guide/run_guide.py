#!/usr/bin/env python3
"""Runs the examples of one guide page (docs/guide/*.md) and checks that each
prints exactly what the page shows beside it.

Usage: run_guide.py ORV PAGE.md [--update]

An example is a fenced code block whose info string starts with "orv" or
"sh", followed directly (blank lines allowed) by these blocks, in this order:
  ```input     optional: fed to standard input (none: standard input is empty)
  ```output    required: the exact standard output (so an example's output
               ends with a line end; an empty block means no output)
  ```error     optional: the exact standard error; without it standard
               error must be empty (known platform noise lines are ignored)

Words after "orv" or "sh" in the info string:
  norun        shown only: neither written nor run, needs no output block
  file=NAME    the program is written to NAME in the examples' folder and
               run from there; without an output block it is only written (a
               library or a data file for the examples after it)
  status=N     expected exit status (default 0)
  args="A B"   program arguments, after the program file
  bus          run under a private D-Bus session bus (dbus-run-session),
               for examples that use `message send`
  nocompile    (orv only) every line of the block is a statement that must
               not compile: each is compiled on its own after an `end` and
               must fail with a parse error; needs no output block

An "orv" block is run as `orv PROGRAM ARGS`; an "sh" block is run by bash
with the folder of ORV first in PATH, so its commands call this orv.

In the expected output and error, {orv} stands for the path of ORV and {dir}
for the folder the examples run in.

All examples of a page run in order in one fresh folder, which is also HOME,
so a file one example writes can be read by the next. QT_QPA_PLATFORM is
"offscreen" (windows are drawn into memory) unless it is set already.

Links between the pages are checked too: the page a link names must exist
(except the pages listed in PENDING, while they do not exist) and so must the
heading its #anchor names.

--update rewrites the output and error blocks of the page with what the
examples printed (check the result with git diff before keeping it).
"""
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile

NOISE = re.compile(r"XDG_RUNTIME_DIR|propagateSizeHints|Failed to set fd limit|QStandardPaths")
FENCE = re.compile(r"^(```+)\s*(.*)$")
TIMEOUT = 20
LINK = re.compile(r"\]\(([^)\s]*)\)")
# Pages the guide's index links to before they are written: a link to one of
# them is accepted while the page does not exist.
PENDING = set()


class Block:
    def __init__(self, info, text, start, end):
        self.info, self.text, self.start, self.end = info, text, start, end
        words = shlex.split(info) if info else []
        self.kind = words[0] if words else ""
        self.options = {}
        for word in words[1:]:
            key, _, value = word.partition("=")
            self.options[key] = value


def blocks_of(lines):
    """The fenced blocks of a page, with their line ranges (0-based, the
    fences included)."""
    found, i = [], 0
    while i < len(lines):
        m = FENCE.match(lines[i])
        if not m:
            i += 1
            continue
        fence, info = m.group(1), m.group(2).strip()
        j = i + 1
        while j < len(lines) and not lines[j].startswith(fence):
            j += 1
        if j >= len(lines):
            raise SystemExit(f"line {i + 1}: code block without an end")
        found.append(Block(info, "".join(lines[i + 1:j]), i, j))
        i = j + 1
    return found


def examples_of(lines):
    """Pairs each example block with the blocks that belong to it."""
    blocks = blocks_of(lines)
    result, problems = [], []

    def follows(a, b):
        return all(not line.strip() for line in lines[a.end + 1:b.start])

    k = 0
    while k < len(blocks):
        block = blocks[k]
        k += 1
        if block.kind not in ("orv", "sh"):
            continue
        parts = {}
        last = block
        for name in ("input", "output", "error"):
            if k < len(blocks) and blocks[k].kind == name and not blocks[k].options and follows(last, blocks[k]):
                parts[name] = blocks[k]
                last = blocks[k]
                k += 1
        known = {"norun", "file", "status", "args", "bus", "nocompile"}
        unknown = set(block.options) - known
        where = f"line {block.start + 1}"
        if unknown:
            problems.append(f"{where}: unknown word(s) {' '.join(sorted(unknown))} in ```{block.info}")
        if "norun" in block.options or "nocompile" in block.options:
            if parts:
                problems.append(f"{where}: a block that is not run has an output, input or error block")
        elif "output" not in parts and "file" not in block.options:
            problems.append(f"{where}: example without an ```output block (mark it norun if it is not to be run)")
        elif "file" in block.options and "output" not in parts and len(parts):
            problems.append(f"{where}: an input or error block without an ```output block")
        result.append((block, parts))
    return result, problems


def clean(err):
    return "".join(line for line in err.splitlines(keepends=True) if not NOISE.search(line))


def run(orv, block, parts, work, number):
    """Runs one example; returns (stdout, stderr, status) or an error text."""
    env = dict(os.environ, HOME=work, QT_QPA_PLATFORM=os.environ.get("QT_QPA_PLATFORM", "offscreen"))
    env["PATH"] = os.path.dirname(orv) + os.pathsep + env.get("PATH", "")
    args = shlex.split(block.options.get("args", ""))
    if block.kind == "sh":
        command = ["bash", "-c", block.text]
    else:
        name = block.options.get("file") or f"example{number}.orv"
        with open(os.path.join(work, name), "w", encoding="utf-8") as f:
            f.write(block.text)
        command = [orv, name] + args
    if "bus" in block.options:
        if not shutil.which("dbus-run-session"):
            return "dbus-run-session is not installed"
        command = ["dbus-run-session", "--"] + command
    stdin = parts["input"].text if "input" in parts else ""
    try:
        done = subprocess.run(command, cwd=work, env=env, input=stdin.encode("utf-8", "surrogateescape"),
                              capture_output=True, timeout=TIMEOUT)
    except subprocess.TimeoutExpired:
        return f"did not end within {TIMEOUT} seconds"
    out = done.stdout.decode("utf-8", "surrogateescape")
    err = clean(done.stderr.decode("utf-8", "surrogateescape"))
    return out, err, done.returncode


def check_nocompile(orv, block, work):
    """Every line of the block must fail to compile with a parse error."""
    failures = []
    for offset, line in enumerate(block.text.splitlines()):
        if not line.strip():
            continue
        block.refused = getattr(block, "refused", 0) + 1
        path = os.path.join(work, "nocompile.orv")
        with open(path, "w", encoding="utf-8") as f:
            f.write("end\n" + line + "\n")
        done = subprocess.run([orv, path], cwd=work, capture_output=True, timeout=TIMEOUT,
                              env=dict(os.environ, HOME=work))
        err = done.stderr.decode("utf-8", "surrogateescape")
        where = f"line {block.start + 2 + offset}: `{line.strip()}`"
        if done.returncode == 0:
            failures.append(f"{where} compiles now, but the page says it is not available yet: "
                            "move it to the chapter that describes it")
        elif "parse error" not in err:
            failures.append(f"{where} is refused, but not by a parse error:\n{err}")
    return failures


def anchor(heading):
    """The anchor a heading gets on the usual Markdown hosts."""
    text = heading.strip().lstrip("#").strip().lower()
    text = re.sub(r"[^\w\- ]", "", text)
    return text.replace(" ", "-")


def anchors(path):
    with open(path, encoding="utf-8") as f:
        text = f.read()
    text = re.sub(r"^```.*?^```", "", text, flags=re.S | re.M)
    return {anchor(line) for line in text.splitlines() if line.startswith("#")}


def check_links(page, lines):
    failures = []
    text = re.sub(r"^```.*?^```", lambda m: "\n" * m.group(0).count("\n"), "".join(lines), flags=re.S | re.M)
    for number, line in enumerate(text.splitlines(), 1):
        for target in LINK.findall(line):
            if re.match(r"[a-z]+:", target):
                continue
            name, _, part = target.partition("#")
            path = os.path.normpath(os.path.join(os.path.dirname(page), name)) if name else page
            if not os.path.exists(path):
                if os.path.basename(path) not in PENDING:
                    failures.append(f"{os.path.basename(page)}, line {number}: link to {target}: no such page")
                continue
            if part and path.endswith(".md") and part not in anchors(path):
                failures.append(f"{os.path.basename(page)}, line {number}: link to {target}: no such heading")
    return failures


def fence(text):
    return text if text.endswith("\n") or not text else text + "\n"


def main():
    if len(sys.argv) < 3:
        raise SystemExit(__doc__)
    orv, page = os.path.abspath(sys.argv[1]), sys.argv[2]
    update = "--update" in sys.argv[3:]
    with open(page, encoding="utf-8") as f:
        lines = f.readlines()
    examples, failures = examples_of(lines)
    failures += check_links(page, lines)
    edits = []  # (first line, last line, new lines) of blocks to replace
    count = 0
    with tempfile.TemporaryDirectory(prefix="orv-guide-") as work:
        for number, (block, parts) in enumerate(examples, 1):
            where = f"{os.path.basename(page)}, line {block.start + 1}"
            if "norun" in block.options:
                continue
            if "nocompile" in block.options:
                failures += [f"{os.path.basename(page)}, {f}" for f in check_nocompile(orv, block, work)]
                continue
            if "output" not in parts:  # a file for later examples
                with open(os.path.join(work, block.options["file"]), "w", encoding="utf-8") as f:
                    f.write(block.text)
                continue
            count += 1
            result = run(orv, block, parts, work, number)
            if isinstance(result, str):
                failures.append(f"{where}: {result}")
                continue
            out, err, status = result
            want_status = int(block.options.get("status", "0")) & 0xFF
            if status != want_status:
                failures.append(f"{where}: exit status {status}, expected {want_status}\n--- stderr:\n{err}")
            def expected(text):
                return text.replace("{orv}", orv).replace("{dir}", work)

            def placeholders(text):
                return text.replace(work, "{dir}").replace(orv, "{orv}")

            want_out = expected(parts["output"].text)
            if out != want_out:
                failures.append(f"{where}: standard output differs\n--- expected:\n{want_out}--- printed:\n{out}")
                edits.append((parts["output"].start + 1, parts["output"].end, fence(placeholders(out))))
            want_err = expected(parts["error"].text) if "error" in parts else ""
            if err != want_err:
                failures.append(f"{where}: standard error differs\n--- expected:\n{want_err}--- printed:\n{err}")
                if "error" in parts:
                    edits.append((parts["error"].start + 1, parts["error"].end, fence(placeholders(err))))
    if update and edits:
        for first, last, text in sorted(edits, reverse=True):
            lines[first:last] = [text] if text else []
        with open(page, "w", encoding="utf-8") as f:
            f.writelines(lines)
        print(f"updated {len(edits)} block(s) of {page}")
    if failures:
        print(f"FAIL {page}")
        for failure in failures:
            print(failure)
        return 1
    refused = sum(getattr(block, "refused", 0) for block, _ in examples)
    print(f"{page}: {count} example(s) printed what the page shows" +
          (f", {refused} form(s) are refused as the page says" if refused else ""))
    return 0


if __name__ == "__main__":
    sys.exit(main())
