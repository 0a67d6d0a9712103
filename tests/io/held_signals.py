#!/usr/bin/env python3
"""A run ended by a signal loses nothing it has printed: a program prints a
count to a regular file (whose output is held in its buffer) and then the
same count to a pipe (written at once); after a while the run gets the
signal. Every count the pipe saw must be in the file, as a whole line, in
order. Also with standard output itself a regular file. And with standard
output and standard error one regular file, what a program printed comes
before its messages, and a shell command's output in between.

Usage: held_signals.py ORV
"""
import os
import signal
import subprocess
import sys
import tempfile
import threading
import time

ORV = os.path.abspath(sys.argv[1])
PROGRAM = 'open #1, "out.txt", "w"\nfor i = 1 to 100000000\n  print #1 i\n  print i\nnext i\n'


def check(work, sig, poke):
    prog = os.path.join(work, "prog.orv")
    with open(prog, "w") as f:
        f.write(PROGRAM)
    out = os.path.join(work, "out.txt")
    if os.path.exists(out):
        os.remove(out)
    stdout = subprocess.PIPE if poke[1] == "pipe" else open(os.path.join(work, "stdout.txt"), "w")
    child = subprocess.Popen([ORV, prog], cwd=work, stdout=stdout, stderr=subprocess.DEVNULL)
    # The pipe is read all the time, so that the program never waits for it.
    chunks = []
    reader = None
    if poke[1] == "pipe":
        reader = threading.Thread(target=lambda: chunks.extend(iter(lambda: child.stdout.read(65536), b"")))
        reader.start()
    time.sleep(0.5)
    child.send_signal(sig)
    seen = None
    if reader:
        reader.join(timeout=20)
        child.wait(timeout=20)
        seen = b"".join(chunks)
    if seen is None:
        child.wait(timeout=20)
        stdout.close()
        with open(os.path.join(work, "stdout.txt"), "rb") as f:
            seen = f.read()
    with open(out, "rb") as f:
        written = f.read()
    counts = seen.decode().split("\n")[:-1]
    lines = written.decode().split("\n")
    label = f"{signal.Signals(sig).name} with the count on {poke[1]}"
    if child.returncode != -sig:
        print(f"FAIL {label}: status {child.returncode}")
        return False
    if not counts:
        print(f"FAIL {label}: the program printed nothing before the signal")
        return False
    last = int(counts[-1])
    expected = [str(i) for i in range(1, last + 1)]
    if lines[:last] != expected:
        print(f"FAIL {label}: {last} counts printed, the file has {len(lines) - 1} whole lines")
        return False
    return True


ORDER_PROGRAM = """print "one"
print "two ", 2;
print " more"
r = system("echo shell")
print "three"
close #3
print "four"
error "stop"
"""
ORDER_EXPECTED = """one
two 2 more
shell
three
---Warning in prog.orv, line 6: stream 3 already closed
four
---Error in prog.orv, line 8: stop
---Error: Program stopped due to an error
"""


def check_order(work):
    prog = os.path.join(work, "prog.orv")
    with open(prog, "w") as f:
        f.write(ORDER_PROGRAM)
    path = os.path.join(work, "both.txt")
    with open(path, "w") as both:
        status = subprocess.run([ORV, "prog.orv"], cwd=work, stdout=both, stderr=both, timeout=20).returncode
    with open(path) as f:
        got = f.read()
    if status != 1 or got != ORDER_EXPECTED:
        print(f"FAIL standard output and error in one file: status {status}, {got!r}")
        return False
    return True


def main():
    ok = True
    with tempfile.TemporaryDirectory() as work:
        ok &= check_order(work)
        for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP, signal.SIGQUIT):
            # The count goes to the console: a pipe, or (the second time) a
            # regular file that holds its output too.
            for poke in ((None, "pipe"), (None, "file")):
                ok &= check(work, sig, poke)
    print("held signals:", "ok" if ok else "FAILED")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
