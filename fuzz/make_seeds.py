#!/usr/bin/env python3
"""Writes the seed inputs of every fuzz target into DIR/<target>/:
  compile, run  the programs of tests/cases/*/*.case and examples/*.orv
  diff          the same programs and 200 made by gen_programs.py
  bound         file tails: well-formed trailers around those programs and
                damaged ones (digits, lengths, cookies)
  format        operation byte + a double + NUL-separated texts
usage: make_seeds.py DIR"""
import glob
import hashlib
import os
import struct
import sys

top = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
COOKIE = b"__QuOrTeL_MaGiC_CoOkIe__"


def programs():
    found = []
    for case in sorted(glob.glob(os.path.join(top, "tests", "cases", "*", "*.case"))):
        text, inside = [], False
        with open(case, "rb") as f:
            for line in f:
                if line.startswith(b"=== "):
                    inside = line.strip() == b"=== program"
                    continue
                if inside:
                    text.append(line)
        if text:
            found.append(b"".join(text))
    for example in sorted(glob.glob(os.path.join(top, "examples", "*.orv"))):
        with open(example, "rb") as f:
            found.append(f.read())
    return found


def write(folder, data):
    os.makedirs(folder, exist_ok=True)
    name = hashlib.sha1(data).hexdigest()[:16]
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def bound(program, length=None):
    body = b"\nimport main\n\nimport __END_OF_IMPORT\n" + program
    n = len(body) if length is None else length
    return body + b"\nend\n" + b"rem %08d\n" % n + b"rem " + COOKIE + b"\n"


def main():
    out = sys.argv[1]
    progs = [p for p in programs() if len(p) < 20000]
    for p in progs:
        write(os.path.join(out, "compile"), p)
        write(os.path.join(out, "run"), p)
        write(os.path.join(out, "diff"), p)
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    import gen_programs
    for seed in range(200):
        write(os.path.join(out, "diff"), gen_programs.generate(seed).encode())
    b = os.path.join(out, "bound")
    for i, p in enumerate(progs[:40]):
        write(b, bytes([i & 1]) + bound(p))
    write(b, b"\x01" + bound(b"print 1\n", 99999999))
    write(b, b"\x00" + bound(b"print 1\n", 0))
    write(b, b"\x00" + bound(b"print 1\n").replace(b"rem 000", b"rem -00"))
    write(b, b"\x01" + b"\nimport lib\nexport sub f()\nend sub\n" + bound(b"lib.f()\n"))
    write(b, b"\x00rem " + COOKIE + b"\n")
    write(b, b"\x00" + COOKIE)
    f = os.path.join(out, "format")
    formats = [b"##.##", b"#,###.##", b"###", b".##", b"#.", b"%8.3f", b"%-12.4e", b"%g", b"%+#010.2f",
               b"%9999.9999f", b"#" * 300 + b"." + b"#" * 300, b"%", b"%d", b"%s", b"", b",", b"#,#,#"]
    numbers = [0.0, 1.5, -1.5, 123456.789, -0.004, 1e308, -1e308, 1e-310, float("inf"), float("nan"), 2.0**63]
    for i, fmt in enumerate(formats):
        for j, x in enumerate(numbers):
            op = (i + j) % 64 if (i + j) % 3 else 65
            write(f, bytes([op]) + struct.pack("<d", x) + fmt + b"\0" + b",." + b"\0")
    strings = [b"12", b"-3.5e2", b"0x1f", b"ff", b"FFFFFFFFFFFFFFFFFFFFFFFF", b"1010", b"  x  ", b"\xff\xfe",
               b"nan", b"inf", b"1e999", b"", b"abcabc"]
    for k in range(64, 64 + 30):
        for s in strings[:5] + strings[k % 8:k % 8 + 3]:
            write(f, bytes([k]) + struct.pack("<d", 3.0) + s + b"\0" + b"bc" + b"\0")


main()
