#!/usr/bin/env python3
"""Checks that the reference pages of the guide mention every keyword of the
language and every built-in function, and prints the ones they miss.

Usage: keywords.py SOURCE_DIR

The keywords are read from the scanner (frontend/scanner.l): every spelling
of every rule that returns a keyword token, synonyms included ("color" and
"colour", "wend" and "end while"), and the words whose rules do more than
return a token (`rem`, `import`, `doc`, `numparams`, `pi` ...). The built-in functions are the keywords
that open a rule of the grammar's `function` and `string_function`
(frontend/grammar.y), leaving out the GUI keywords (the grammar's list under
"Keywords of the GUI statements and functions"): GUI functions are described
with their statements.

The reference pages are docs/guide/ref-*.md and docs/guide/gui-*.md.
A keyword counts as mentioned when it stands, as a whole word (any case),
inside an inline code span (`...`) or a heading of a reference page; a
keyword of several words ("end sub") must stand there with its words in
order. A function must stand in a heading: each function has an entry of its
own. Symbol keywords ("?", "!", "@") must stand in a code span.
"""
import os
import re
import sys

TOKEN_RULE = re.compile(r"^(\S.*?)\s+\{ *return (t[A-Z0-9_]+); *\}")


def spellings(pattern):
    """The words a flex pattern of the keyword table matches."""
    words = []
    for alternative in re.split(r"\|(?![^(]*\))", pattern):
        alt = alternative.strip()
        if alt.startswith('"') and alt.endswith('"'):
            words.append(alt[1:-1])
            continue
        alt = alt.replace("\\$", "$")
        alt = re.sub(r"\{B\}\+", " ", alt)
        # end{B}+switch\$? and the like: both spellings
        if alt.endswith("$?"):
            words += [alt[:-2], alt[:-1]]
            continue
        words.append(alt)
    return words


def scanner_keywords(source):
    """Maps each keyword spelling to its token."""
    keywords = {}
    with open(os.path.join(source, "frontend", "scanner.l"), encoding="utf-8") as f:
        text = f.read()
    rules = text.split("%%")[1]
    for line in rules.splitlines():
        m = TOKEN_RULE.match(line)
        if not m:
            continue
        pattern, token = m.groups()
        if pattern.startswith("<") or token in ("tPOW", "tNEQ", "tLEQ", "tGEQ", "tEQU", "tLTN", "tGTN"):
            continue
        for word in spellings(pattern):
            keywords[word.lower()] = token
    # Words with rules of their own, which do not just return their token.
    for word, token in (("numparams", "tSYMBOL"), ("numparam", "tSYMBOL"), ("pi", "tFNUM"), ("euler", "tFNUM"),
                        ("true", "tFNUM"), ("false", "tFNUM"), ("rem", "tSEP"), ("import", "tIMPORT"),
                        ("doc", "tDOCU"), ("docu", "tDOCU"), ("documentation", "tDOCU")):
        if not re.search(r"^\(?(?:[a-z]+\|)*%s" % word, rules, re.M):
            raise SystemExit(f"the scanner has no rule for {word} any more: update {os.path.basename(__file__)}")
        keywords[word] = token
    return keywords


def function_tokens(source):
    """The tokens that start a rule of the grammar's function lists, except
    those of the GUI, whose functions are described with their statements."""
    with open(os.path.join(source, "frontend", "grammar.y"), encoding="utf-8") as f:
        text = f.read()
    gui = re.search(r"/\* Keywords of the GUI statements and functions\. \*/\n((?:%token .*\n)+)", text)
    if not gui:
        raise SystemExit("grammar.y has no list of the GUI keywords")
    gui_tokens = set(gui.group(1).split()) - {"%token"}
    tokens = set()
    for name in ("function", "string_function"):
        m = re.search(r"^%s:\n(.*?)^    ;" % name, text, re.S | re.M)
        if not m:
            raise SystemExit(f"grammar.y has no rule {name}")
        for line in m.group(1).splitlines():
            rule = re.match(r"^\s*(?:\||%s:)?\s*(t[A-Z0-9_]+)" % name, line)
            if rule and not line.strip().startswith("/*") and rule.group(1) not in gui_tokens:
                tokens.add(rule.group(1))
    return tokens


def mentions(pages):
    """The texts of the code spans and of the headings of the pages."""
    spans, headings = [], []
    for page in pages:
        with open(page, encoding="utf-8") as f:
            text = f.read()
        text = re.sub(r"^```.*?^```", "", text, flags=re.S | re.M)  # code blocks do not count
        for line in text.splitlines():
            if line.startswith("#"):
                headings.append(line.lstrip("#").replace("`", " "))
        spans += re.findall(r"`([^`\n]+)`", text)
    return spans, headings


def found(word, texts):
    if re.fullmatch(r"[?!@]", word):
        pattern = r"(?<![?!@<>=])" + re.escape(word) + r"(?![?!@=])"
    else:
        parts = [re.escape(p) for p in word.split()]
        pattern = r"(?<![A-Za-z0-9_$.])" + r"[ \t]+".join(parts) + r"(?![A-Za-z0-9_$])"
        pattern = pattern.replace(r"\-", "-")
    return any(re.search(pattern, t, re.I) for t in texts)


def main():
    source = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..")
    guide = os.path.join(source, "docs", "guide")
    pages = sorted(os.path.join(guide, p) for p in os.listdir(guide)
                   if re.fullmatch(r"(ref|gui)-.*\.md", p))
    keywords = scanner_keywords(source)
    functions = function_tokens(source)
    spans, headings = mentions(pages)
    missing, unheaded = [], []
    for word, token in sorted(keywords.items()):
        if token in functions:
            if not found(word, headings):
                unheaded.append(word)
        elif not found(word, spans + headings):
            missing.append(word)
    if len(keywords) < 200 or len(functions) < 50:
        print(f"read only {len(keywords)} keywords and {len(functions)} functions: has the scanner or the grammar changed its form?")
        return 1
    if missing or unheaded:
        if missing:
            print("keywords the reference pages do not mention:", " ".join(missing))
        if unheaded:
            print("functions without a heading of their own in the reference pages:", " ".join(unheaded))
        return 1
    print(f"all {len(keywords)} keyword spellings and the {len(functions)} built-in functions are in the reference")
    return 0


if __name__ == "__main__":
    sys.exit(main())
