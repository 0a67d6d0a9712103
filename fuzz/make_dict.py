#!/usr/bin/env python3
"""Writes the fuzzing dictionary (orv.dict) from the keyword table of the
scanner (frontend/scanner.l) plus the operators and punctuation of the
language. Run again when the keyword table changes."""
import os
import re

top = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
words = set()
in_rules = False
with open(os.path.join(top, "frontend", "scanner.l"), encoding="utf-8") as f:
    for line in f:
        if line.startswith("%%"):
            in_rules = not in_rules
            continue
        if not in_rules:
            continue
        m = re.match(r'^([a-z"][^\s{]*)\s+\{', line)
        if not m:
            continue
        for alternative in m.group(1).split("|"):
            alternative = alternative.replace("\\$", "$")
            if alternative.startswith('"') and alternative.endswith('"'):
                alternative = alternative[1:-1]
            # Keep plain words and symbols; skip patterns with classes or groups.
            if re.fullmatch(r"[a-z0-9_$\-]+|[^\sa-z\[\]{}()]+", alternative):
                words.add(alternative)
# Compound forms the patterns spell with blanks.
words |= {"end sub", "end if", "end while", "end switch", "rem ", "doc ", "import ", "//",
          "numparams", "docu$"}
punctuation = ["\n", "\r\n", ":", ",", ";", "(", ")", "\"", "\\", "#", "$", ".", "1", "0.5", "1e308", "-1",
               "2147483648", "\x00", "\xff\xfe", "\xc3\x28", "a$", "a()", "a$()", "\"%8.3f\"", "\"##.##\""]
with open(os.path.join(top, "fuzz", "orv.dict"), "w", encoding="latin-1") as out:
    out.write("# Keywords of the scanner and the language's punctuation (fuzz/make_dict.py)\n")
    for i, word in enumerate(sorted(words) + punctuation):
        escaped = "".join(c if 32 <= ord(c) < 127 and c not in '"\\' else "\\x%02x" % ord(c) for c in word)
        out.write(f'k{i}="{escaped}"\n')
