#!/usr/bin/env python3
"""Checks the editor support in editors/ against the scanner.

  check_editors.py vim       Vim loads the syntax file on every example
                             without an error, detects the file type, and
                             highlights every keyword of the scanner and
                             the comment, string, number and label forms.
  check_editors.py textmate  the TextMate grammar is valid JSON whose
                             includes resolve and whose patterns compile;
                             a small tokenizer applies it to the same
                             samples and checks the scopes given.

Exit status 77 (skipped) when Vim with syntax support is not installed.
"""
import glob
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

TOP = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def scanner_keywords():
    """Every word the scanner turns into a keyword token: the rule patterns
    made of letters (with "$", "-" and blanks between words)."""
    with open(os.path.join(TOP, "frontend", "scanner.l"), encoding="utf-8") as f:
        rules = f.read().split("\n%%\n")[1]
    words = set()
    for line in rules.splitlines():
        m = re.match(r"^(\S+)\s+\{", line)
        if not m:
            continue
        pattern = m.group(1)
        if pattern.startswith("numparams?"):
            words.update(["numparam", "numparams"])
            continue
        # The comment, import and documentation rules are checked as forms.
        if pattern.startswith(("rem", "^", "(doc", '"//"')):
            continue
        for alternative in pattern.split("|"):
            alternative = alternative.replace("{B}+", " ").replace("\\$?", "").replace("\\$", "$")
            if not re.fullmatch(r"[a-z_$ -]+", alternative):
                continue  # operators, numbers, names, strings
            for word in re.split(r"[ -]", alternative):
                if word:
                    words.add(word)
    return sorted(words)


# Samples: a line, a piece of it, and what that piece must be: a Vim syntax
# group and a TextMate scope (a prefix of one of the scopes there), or None
# for "nothing of the kind" (a name).
SAMPLES = [
    ('print "tab\\there" // a note', '"tab', "orvString", "string.quoted.double"),
    ('print "tab\\there" // a note', "\\t", "orvEscape", "constant.character.escape"),
    ('print "tab\\there" // a note', "here", "orvString", "string.quoted.double"),
    ('print "tab\\there" // a note', "// a note", "orvComment", "comment.line.double-slash"),
    ('a$ = "\\x41\\"quoted\\"" : b = 1', "\\x41", "orvEscape", "constant.character.escape"),
    ('a$ = "\\x41\\"quoted\\"" : b = 1', "quoted", "orvString", "string.quoted.double"),
    ('a$ = "\\x41\\"quoted\\"" : b = 1', "b =", None, None),
    ("rem a comment with print in it", "print", "orvComment", "comment.line.rem"),
    ("x = 1 REM upper case", "REM", "orvComment", "comment.line.rem"),
    ("remark = 5 : rem$ = \"six\"", "remark", None, "variable.other"),
    ("remark = 5 : rem$ = \"six\"", "rem$", None, "variable.other.string"),
    ("# a hash comment line", "hash", "orvComment", "comment.line.number-sign"),
    ("' a quote comment line", "quote", "orvComment", "comment.line.quote"),
    ("print #1, x", "#", None, None),
    ("docu what the program does", "what", "orvDocu", "comment.block.documentation"),
    ("x = 3.5e-2 + .25 + 42", "3.5e-2", "orvNumber", "constant.numeric"),
    ("x = 3.5e-2 + .25 + 42", ".25", "orvNumber", "constant.numeric"),
    ("x = 3.5e-2 + .25 + 42", "42", "orvNumber", "constant.numeric"),
    ("10 print \"line ten\"", "10", "orvLineNumber", "entity.name.label.line-number"),
    ("  20 goto 10", "20", "orvLineNumber", "entity.name.label.line-number"),
    ("  20 goto 10", "10", "orvLabel", "entity.name.label"),
    ("label done", "done", "orvLabel", "entity.name.label"),
    ("gosub util.start", "util.start", "orvLabel", "entity.name.label"),
    ("x$ = left$(a$, 2) + str$(len(a$))", "left$", "orvFunction", "support.function.string"),
    ("x$ = left$(a$, 2) + str$(len(a$))", "len", "orvFunction", "support.function"),
    ("x$ = left$(a$, 2) + str$(len(a$))", "x$", None, "variable.other.string"),
    ("if a and not b then print pi", "and", "orvOperator", "keyword.operator.word"),
    ("if a and not b then print pi", "pi", "orvConstant", "constant.language"),
    ("window open 0,0 to 100,100, \"w\", \"Title\"", "window", "orvGui", "support.function.gui"),
    ("end sub", "sub", "orvStatement", "keyword.control"),
    ("End-If", "If", "orvConditional", "keyword.control"),
]


def find_piece(line, piece):
    col = line.find(piece)
    if col < 0:
        raise SystemExit(f"sample {line!r} lacks {piece!r}")
    return col


# ---------------------------------------------------------------------------
# Vim

VIM_SCRIPT = r"""
set nocompatible
let &runtimepath = '%(rt)s,' . &runtimepath
filetype on
syntax on
let s:out = []
for s:file in readfile('%(list)s')
  let v:errmsg = ''
  execute 'silent edit ' . fnameescape(s:file)
  call add(s:out, 'FILE ' . s:file . "\t" . &filetype . "\t" . get(b:, 'current_syntax', '') . "\t" . v:errmsg)
  " Every position of the file, so that each pattern is tried.
  for s:l in range(1, line('$'))
    for s:c in range(1, len(getline(s:l)))
      call synID(s:l, s:c, 1)
    endfor
  endfor
  if v:errmsg != ''
    call add(s:out, 'ERROR ' . v:errmsg)
  endif
  if s:file =~ 'probe\.orv$'
    for s:l in range(1, line('$'))
      let s:text = getline(s:l)
      let s:groups = []
      for s:c in range(1, len(s:text))
        call add(s:groups, synIDattr(synID(s:l, s:c, 1), 'name'))
      endfor
      call add(s:out, 'LINE ' . join(s:groups, ','))
    endfor
  endif
  silent bwipeout!
endfor
call writefile(s:out, '%(result)s')
qall!
"""


def vim_check(keywords):
    vim = shutil.which("vim")
    if not vim:
        print("vim is not installed")
        return 77
    version = subprocess.run([vim, "--version"], capture_output=True, text=True).stdout
    if "+syntax" not in version:
        print("this vim has no syntax support")
        return 77
    failures = []
    with tempfile.TemporaryDirectory(prefix="orv-vim-") as work:
        probe = os.path.join(work, "probe.orv")
        lines = [s[0] for s in SAMPLES] + keywords
        with open(probe, "w", encoding="utf-8") as f:
            f.write("\n".join(lines) + "\n")
        script_file = os.path.join(work, "shebang")
        with open(script_file, "w", encoding="utf-8") as f:
            f.write("#!/usr/bin/env orv\nprint \"a script without the ending\"\n")
        files = sorted(glob.glob(os.path.join(TOP, "examples", "*.orv"))) + [script_file, probe]
        listing = os.path.join(work, "files")
        with open(listing, "w", encoding="utf-8") as f:
            f.write("\n".join(files) + "\n")
        result = os.path.join(work, "result")
        script = os.path.join(work, "check.vim")
        with open(script, "w", encoding="utf-8") as f:
            f.write(VIM_SCRIPT % {"rt": os.path.join(TOP, "editors", "vim"), "list": listing, "result": result})
        run = subprocess.run([vim, "-N", "-u", "NONE", "-i", "NONE", "-n", "-es", "-S", script],
                             capture_output=True, text=True, timeout=120, stdin=subprocess.DEVNULL)
        if not os.path.exists(result):
            print(f"vim wrote no result (status {run.returncode}): {run.stdout}{run.stderr}")
            return 1
        with open(result, encoding="utf-8") as f:
            out = f.read().splitlines()
    groups_by_line = []
    for entry in out:
        if entry.startswith("FILE "):
            name, filetype, syntax, message = (entry[5:].split("\t") + ["", "", ""])[:4]
            if filetype != "orv" or syntax != "orv":
                failures.append(f"{name}: filetype '{filetype}', syntax '{syntax}'")
            if message:
                failures.append(f"{name}: {message}")
        elif entry.startswith("ERROR "):
            failures.append(entry)
        elif entry.startswith("LINE "):
            groups_by_line.append(entry[5:].split(","))
    if len(groups_by_line) != len(lines):
        failures.append(f"probe: {len(groups_by_line)} lines highlighted of {len(lines)}")
    else:
        for (line, piece, group, _), groups in zip(SAMPLES, groups_by_line):
            col = find_piece(line, piece)
            got = set(groups[col:col + len(piece)])
            if group is None:
                bad = got & {"orvString", "orvComment", "orvNumber", "orvLabel", "orvLineNumber", "orvDocu"}
                if bad:
                    failures.append(f"{line!r}: {piece!r} is {sorted(bad)}, expected plain")
            elif got != {group}:
                failures.append(f"{line!r}: {piece!r} is {sorted(got)}, expected {group}")
        keyword_groups = {"orvConditional", "orvRepeat", "orvStatement", "orvOperator", "orvConstant",
                          "orvFunction", "orvGui"}
        for word, groups in zip(keywords, groups_by_line[len(SAMPLES):]):
            if set(groups) - keyword_groups or not groups:
                failures.append(f"keyword {word!r} is highlighted as {sorted(set(groups))}")
    for failure in failures:
        print("FAIL", failure)
    if not failures:
        print(f"vim: {len(files)} files load; {len(keywords)} keywords and {len(SAMPLES)} samples highlighted")
    return 1 if failures else 0


# ---------------------------------------------------------------------------
# TextMate

def load_grammar(failures):
    path = os.path.join(TOP, "editors", "textmate", "orv.tmLanguage.json")
    with open(path, encoding="utf-8") as f:
        grammar = json.load(f)
    for key in ("name", "scopeName", "fileTypes", "patterns", "repository"):
        if key not in grammar:
            failures.append(f"grammar lacks {key}")
    if grammar.get("scopeName") != "source.orv":
        failures.append(f"scopeName is {grammar.get('scopeName')!r}")
    if "orv" not in grammar.get("fileTypes", []):
        failures.append("fileTypes lacks orv")

    def visit(rule, where):
        if "include" in rule:
            ref = rule["include"]
            if ref.startswith("#") and ref[1:] not in grammar["repository"]:
                failures.append(f"{where}: include {ref} does not resolve")
            elif not ref.startswith("#") and ref != "$self":
                failures.append(f"{where}: include {ref} is outside the grammar")
        for key in ("match", "begin", "end"):
            if key in rule:
                try:
                    re.compile(rule[key])
                except re.error as e:
                    failures.append(f"{where}: {key} {rule[key]!r}: {e}")
        name = rule.get("name", "")
        if name and not name.endswith(".orv"):
            failures.append(f"{where}: scope {name!r} does not end in .orv")
        for sub in rule.get("patterns", []):
            visit(sub, where)
        for key in ("captures", "beginCaptures", "endCaptures"):
            for sub in rule.get(key, {}).values():
                visit(sub, where)

    for index, rule in enumerate(grammar.get("patterns", [])):
        visit(rule, f"patterns[{index}]")
    for key, rule in grammar.get("repository", {}).items():
        visit(rule, f"repository.{key}")
    return grammar


def expand(grammar, patterns):
    """The rules of a pattern list with includes replaced by what they name."""
    rules = []
    for rule in patterns:
        if "include" in rule:
            ref = rule["include"]
            target = grammar if ref == "$self" else grammar["repository"][ref[1:]]
            if "match" in target or "begin" in target:
                rules.append(target)
            else:
                rules.extend(expand(grammar, target.get("patterns", [])))
        elif "match" in rule or "begin" in rule:
            rules.append(rule)
        else:
            rules.extend(expand(grammar, rule.get("patterns", [])))
    return rules


def tokenize(grammar, line):
    """The scopes of every character of one line, as a TextMate editor would
    give them (first match wins, earliest position first; a begin/end rule
    holds until its end)."""
    scopes = [[] for _ in line]

    def paint(m, name, captures, outer):
        for col in range(m.start(), m.end()):
            scopes[col] = outer + ([name] if name else [])
        for group, capture in captures.items():
            group = int(group)
            if m.group(group) is None:
                continue
            for col in range(m.start(group), m.end(group)):
                scopes[col] = outer + ([name] if name else []) + [capture["name"]]

    stack = []  # (end regex, patterns, scope list inside, rule)
    pos = 0
    while pos <= len(line):
        outer = stack[-1][2] if stack else []
        rules = expand(grammar, stack[-1][1] if stack else grammar["patterns"])
        best = None
        if stack:
            m = re.compile(stack[-1][0]).search(line, pos)
            if m:
                best = (m.start(), -1, m, None)
        for index, rule in enumerate(rules):
            m = re.compile(rule.get("match") or rule["begin"]).search(line, pos)
            if m and (best is None or m.start() < best[0]):
                best = (m.start(), index, m, rule)
        if best is None:
            for col in range(pos, len(line)):
                scopes[col] = outer
            break
        _, _, m, rule = best
        for col in range(pos, m.start()):
            scopes[col] = outer
        if rule is None:
            end_rule = stack.pop()[3]
            paint(m, None, end_rule.get("endCaptures", {}), outer)
        elif "match" in rule:
            paint(m, rule.get("name"), rule.get("captures", {}), outer)
        else:
            paint(m, rule.get("name"), rule.get("beginCaptures", {}), outer)
            inside = outer + ([rule["name"]] if rule.get("name") else [])
            stack.append((rule["end"], rule.get("patterns", []), inside, rule))
        pos = m.end() if m.end() > pos else pos + 1
    return scopes


def textmate_check(keywords):
    failures = []
    grammar = load_grammar(failures)
    if not failures:
        for line, piece, _, scope in SAMPLES:
            col = find_piece(line, piece)
            scopes = tokenize(grammar, line)
            for c in range(col, col + len(piece)):
                got = scopes[c][-1] if scopes[c] else ""
                if scope is None:
                    if got.split(".")[0] in ("string", "comment", "constant") or "label" in got:
                        failures.append(f"{line!r}: {piece!r} at {c} is {got!r}, expected plain")
                        break
                elif not any(s.startswith(scope) for s in scopes[c]):
                    failures.append(f"{line!r}: {piece!r} at {c} is {scopes[c]}, expected {scope}")
                    break
        for word in keywords:
            scopes = tokenize(grammar, word)
            kinds = {s[-1] if s else "" for s in scopes}
            if not all(k.startswith(("keyword.", "support.function", "constant.language")) for k in kinds):
                failures.append(f"keyword {word!r} has scopes {sorted(kinds)}")
        first = re.compile(grammar.get("firstLineMatch", "$^"))
        if not first.search("#!/usr/bin/env orv"):
            failures.append("firstLineMatch does not know a #! line naming orv")
    for failure in failures:
        print("FAIL", failure)
    if not failures:
        print(f"textmate: valid; {len(keywords)} keywords and {len(SAMPLES)} samples scoped")
    return 1 if failures else 0


def main():
    keywords = scanner_keywords()
    if len(keywords) < 100 or "print" not in keywords or "left$" not in keywords:
        print(f"FAIL: the scanner's keywords were not found ({len(keywords)})")
        return 1
    which = sys.argv[1] if len(sys.argv) > 1 else ""
    if which == "vim":
        return vim_check(keywords)
    if which == "textmate":
        return textmate_check(keywords)
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main())
