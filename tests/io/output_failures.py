#!/usr/bin/env python3
"""Output that cannot be written ends the run with status 1 and the system's
reason, at the statement that met it, through every output path: to a full
device, to a pipe whose reader has gone (SIGPIPE ignored), to a closed
standard output, and beyond a file size limit, where every write the program
saw done must be in the file.

Usage: output_failures.py ORV
"""
import os
import resource
import signal
import subprocess
import sys
import tempfile

ORV = os.path.abspath(sys.argv[1])
STOPPED = "---Error: Program stopped due to an error\n"

# Output paths. A stream path writes to the file "{target}"; a console path to
# standard output. Line 2 is the failing write; line 3 would leave the file
# "reached" if the run went on.
STREAM_PATHS = {
    "print #": 'print #1 "hello"',
    "print # items": 'print #1 "hello", 42, "world";',
    "print # using": 'print #1 3.14159 using "##.##"',
    "poke # string": 'poke #1, "hello"',
    "poke # number": "poke #1, 65",
}
CONSOLE_PATHS = {
    "print": 'print "hello"',
    "print number": "print 42",
    "print using": 'print 3.14159 using "##.##"',
    "print tab": "print ,",
    "poke console": 'poke #1234, "hello"',
    "bell": "beep",
}

# Where the output goes: (name, system reason, how the child's standard
# output is set up, the file a stream path opens).
DESTINATIONS = [
    ("full device", "No space left on device", "full", "/dev/full"),
    ("closed pipe", "Broken pipe", "pipe", "/dev/stdout"),
    ("closed standard output", "Bad file descriptor", "closed", None),
]


def run(program, work, stdout_kind, limit=None, options=()):
    path = os.path.join(work, "prog.orv")
    with open(path, "w") as f:
        f.write(program)
    reached = os.path.join(work, "reached")
    if os.path.exists(reached):
        os.remove(reached)
    read_end = None
    if stdout_kind == "full":
        out = os.open("/dev/full", os.O_WRONLY)
    elif stdout_kind == "pipe":
        read_end, out = os.pipe()
        os.close(read_end)
    elif stdout_kind == "file":
        out = os.open(os.path.join(work, "stdout.txt"), os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
    else:
        out = None

    def child():
        signal.signal(signal.SIGPIPE, signal.SIG_IGN)
        if stdout_kind == "closed":
            os.close(1)
        if limit is not None:
            resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))

    result = subprocess.run([ORV, *options, "prog.orv"], cwd=work, stdin=subprocess.DEVNULL, stdout=out,
                            stderr=subprocess.PIPE, preexec_fn=child, timeout=60)
    if out is not None:
        os.close(out)
    return result.returncode, result.stderr.decode(errors="replace"), os.path.exists(reached)


def check(label, got, status, stderr, reached):
    failures = []
    if got[0] != status:
        failures.append(f"status {got[0]}, expected {status}")
    if got[1] != stderr:
        failures.append(f"stderr {got[1]!r}, expected {stderr!r}")
    if got[2] != reached:
        failures.append("the run went on after the failed write" if got[2] else "the run stopped too early")
    for failure in failures:
        print(f"FAIL {label}: {failure}")
    return not failures


def main():
    ok = True
    with tempfile.TemporaryDirectory(prefix="orv-output-") as work:
        for dest, reason, stdout_kind, target in DESTINATIONS:
            if target:
                for name, statement in STREAM_PATHS.items():
                    program = f'open #1, "{target}", "w"\n{statement}\nopen #2, "reached", "w"\n'
                    expected = f"---Error in prog.orv, line 2: could not write to stream 1: {reason}\n" + STOPPED
                    ok &= check(f"{name} to {dest}", run(program, work, "file" if target == "/dev/full" else stdout_kind),
                                1, expected, False)
            for name, statement in CONSOLE_PATHS.items():
                program = f'a = 1\n{statement}\nopen #2, "reached", "w"\n'
                expected = f"---Error in prog.orv, line 2: could not write to standard output: {reason}\n" + STOPPED
                ok &= check(f"{name} to {dest}", run(program, work, stdout_kind), 1, expected, False)
            # poke "stdout" does not flush: the failure is met, and reported,
            # when the run ends.
            program = 'poke "stdout", "hello"\nopen #2, "reached", "w"\n'
            expected = f"---Error: could not write to standard output: {reason}\n"
            ok &= check(f"poke stdout to {dest}", run(program, work, stdout_kind), 1, expected, True)
            # The driver's own output: the documentation, the check's result.
            expected = f"---Error: could not write to standard output: {reason}\n"
            for option in ("-docu", "-check"):
                ok &= check(f"{option} to {dest}", run("docu hello\nprint 1\n", work, stdout_kind, options=(option,)),
                            1, expected, False)
            # A program that writes nothing ends normally.
            ok &= check(f"no output to {dest}", run('open #2, "reached", "w"\n', work, stdout_kind), 0, "", True)

        # A print loop piped into `head -1` ends once head has gone: with
        # SIGPIPE ignored by the error, else by the signal, as other programs do.
        with open(os.path.join(work, "loop.orv"), "w") as f:
            f.write("for i = 1 to 1e9\n  print i\nnext i\n")
        for ignored, want in ((True, "1 2\n"), (False, "141 0\n")):
            trap = "trap '' PIPE; " if ignored else ""
            script = f'{trap}"$0" loop.orv 2>err.txt | head -1 >/dev/null; echo "${{PIPESTATUS[0]}}" $(wc -l <err.txt)'
            try:
                result = subprocess.run(["bash", "-c", script, ORV], cwd=work, capture_output=True, timeout=60,
                                        restore_signals=True)
                got = result.stdout.decode()
            except subprocess.TimeoutExpired:
                got = "hung"
            if got != want:
                print(f"FAIL print loop into head -1 (SIGPIPE {'ignored' if ignored else 'default'}): {got!r}")
                ok = False
            if ignored and got == want:
                with open(os.path.join(work, "err.txt")) as f:
                    err = f.read()
                if "could not write to standard output: Broken pipe" not in err:
                    print(f"FAIL print loop into head -1: stderr {err!r}")
                    ok = False

        # The sink works: the same statements to a file succeed.
        for name, statement in STREAM_PATHS.items():
            program = f'open #1, "out.txt", "w"\n{statement}\nclose #1\nopen #2, "reached", "w"\n'
            ok &= check(f"{name} to a file", run(program, work, "file"), 0, "", True)

        # A file size limit of 8192 bytes: writes of 17 bytes each, counted
        # on a second file after each write that was reported done. The
        # counted writes are all in the file, whole, and the next one failed.
        limit, size = 8192, 17
        writes = [
            ("print #", 'print #1 "0123456789abcdef"', "data.txt", "stream 1"),
            ("print # in pieces", 'print #1 "01234567", "89abcdef"', "data.txt", "stream 1"),
            ("print # using", 'print #1 1234567.5 using "########.#######"', "data.txt", "stream 1"),
            ("poke # string", 'poke #1, "0123456789abcdef\\n"', "data.txt", "stream 1"),
            ("poke # number", "for k = 1 to 17 : poke #1, 48 + mod(k, 10) : next k", "data.txt", "stream 1"),
            ("print", 'print "0123456789abcdef"', "stdout.txt", "standard output"),
        ]
        for name, statement, data, where in writes:
            program = (f'open #1, "data.txt", "w"\nopen #2, "count.txt", "w"\nfor i = 1 to 100000\n'
                       f'  {statement}\n  print #2 i\nnext i\n')
            status, err, _ = run(program, work, "file", limit)
            with open(os.path.join(work, "count.txt")) as f:
                counts = f.read().split()
            done = int(counts[-1]) if counts else 0
            written = os.path.getsize(os.path.join(work, data))
            label = f"{name} beyond a file size limit"
            expected = f"---Error in prog.orv, line 4: could not write to {where}: File too large\n" + STOPPED
            if status != 1 or err != expected:
                print(f"FAIL {label}: status {status}, stderr {err!r}")
                ok = False
            elif written != limit or not (done * size <= written < (done + 1) * size):
                print(f"FAIL {label}: {done} writes reported done, {written} bytes in the file")
                ok = False
    print("output failures: ok" if ok else "output failures: FAILED")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
