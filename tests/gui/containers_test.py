#!/usr/bin/env python3
"""Menus and containers run headless. Pictures of windows (saved when the
program closes them, ORV_GUI_SNAPSHOT) show where tab pages, stack pages,
split panes and scrolled views are; a table gives each menu and container
operation the bad input it must refuse with its message, or ignore.

    containers_test.py ORV
"""
import os
import re
import subprocess
import sys
import tempfile

orv = sys.argv[1]
NOISE = re.compile(r"XDG_RUNTIME_DIR|propagateSizeHints|QStandardPaths")
RED, GREEN, BLUE = (255, 0, 0), (0, 255, 0), (0, 0, 255)
failures = []


def run(program, folder):
    path = os.path.join(folder, "case.orv")
    with open(path, "w") as f:
        f.write(program)
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", ORV_GUI_SNAPSHOT=folder)
    p = subprocess.run([orv, path], capture_output=True, text=True, env=env, timeout=60, stdin=subprocess.DEVNULL)
    err = "\n".join(l for l in p.stderr.splitlines() if not NOISE.search(l))
    return p.returncode, p.stdout, err


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    fields = re.match(rb"P6\s+(\d+)\s+(\d+)\s+(\d+)\s", data)
    width = int(fields.group(1))
    pixels = data[fields.end():]
    return lambda x, y: tuple(pixels[3 * (y * width + x):3 * (y * width + x) + 3])


HEAD = 'window open 100,100 to 400,300, "w", "Containers"\n'
TAIL = 'window close "w"\n'

# (name, program, [(x, y, colour or None for "not red/green/blue")], expected stdout)
PICTURES = [
    ("tab pages fill the content area: one pixel inside, below the tab row",
     'tabview 10,10 to 110,110, "T", "One|Two", "w"\n'
     'draw set "BGColor", 255, 0, 0, "T1"\ndraw set "BGColor", 0, 255, 0, "T2"\n'
     'print tabview get "T"\n',
     [(11, 108, RED), (108, 108, RED), (10, 108, None), (109, 108, None), (11, 109, None), (60, 30, None)], "1\n"),
    ("tabview set shows the other page",
     'tabview 10,10 to 110,110, "T", "One|Two", "w"\n'
     'draw set "BGColor", 255, 0, 0, "T1"\ndraw set "BGColor", 0, 255, 0, "T2"\n'
     'tabview set "T", 2\nprint tabview get "T"\n',
     [(50, 100, GREEN)], "2\n"),
    ("a split view 200 wide, side by side: pane 1 to x 100, pane 2 from 110",
     'splitview 0,0 to 200,100, "P", 1, 1, "w"\n'
     'draw set "BGColor", 255, 0, 0, "P1"\ndraw set "BGColor", 0, 255, 0, "P2"\n'
     'print splitview get "P", "Divider"\n',
     [(99, 50, RED), (100, 50, None), (109, 50, None), (110, 50, GREEN), (199, 50, GREEN)], "100\n"),
    ("a split view one above the other, the divider moved, the minimum sizes kept",
     'splitview 0,0 to 100,200, "P", 0, 0, "w"\n'
     'draw set "BGColor", 255, 0, 0, "P1"\ndraw set "BGColor", 0, 255, 0, "P2"\n'
     'print splitview get "P", "Divider"\nsplitview set "P", "Divider", 50\n'
     'print splitview get "P", "Divider"\nsplitview set "P", "MinimumSizes", 20, 30\n'
     'splitview set "P", "Divider", 5\nprint splitview get "P", "Divider"\n'
     'splitview set "P", "Divider", 190\nprint splitview get "P", "Divider"\n',
     [(50, 164, RED), (50, 165, None), (50, 170, GREEN), (50, 199, GREEN)], "90\n50\n20\n165\n"),
    ("a stack view shows one page",
     'stackview 0,0 to 100,100, "S", 3, "w"\n'
     'draw set "BGColor", 255, 0, 0, "S1"\ndraw set "BGColor", 0, 0, 255, "S3"\n'
     'print stackview get "S"\nstackview set "S", 3\nstackview set "S", 4\nstackview set "S", 0\n'
     'print stackview get "S"\n',
     [(50, 50, BLUE)], "1\n3\n"),
    ("a scroll bar's position moves the view's origin",
     'view 10,10 to 110,110, "v", "w"\ndraw set "BGColor", 0, 255, 0, "v"\n'
     'draw set "HighColor", 255, 0, 0, "v"\ndraw rect 0,40 to 20,60, "v"\n'
     'scrollbar "sc", 3, "v"\nscrollbar set "sc", "Vertical Range", 0, 100\n'
     'scrollbar set "sc", "Horizontal Range", 0, 50\nscrollbar set "sc", "Vertical Position", 40\n'
     'scrollbar set "sc", "Vertical Position", 1000\nprint scrollbar get "sc", "Vertical"\n'
     'scrollbar set "sc", "Vertical Position", 40\nprint scrollbar get "sc", "Vertical", scrollbar get "sc", "Horizontal"\n',
     [(15, 15, RED), (15, 40, GREEN)], "100\n40 0\n"),
    # Layouts: a red view made at 10,10 to 60,60, then the window grows by
    # 100 in each direction.
    ("standard layout: a view follows the bottom-right corner",
     'view 10,10 to 60,60, "v", "w"\ndraw set "BGColor", 255, 0, 0, "v"\nwindow set "w", "ResizeTo", 400, 300\n',
     [(110, 110, RED), (159, 159, RED), (109, 109, None), (50, 50, None)], ""),
    ("layout none: it stays",
     'layout "NONE", "w"\nview 10,10 to 60,60, "v", "w"\ndraw set "BGColor", 255, 0, 0, "v"\n'
     'window set "w", "ResizeTo", 400, 300\n',
     [(10, 10, RED), (59, 59, RED), (60, 60, None)], ""),
    ("layout all: it grows",
     'layout "all", "w"\nview 10,10 to 60,60, "v", "w"\ndraw set "BGColor", 255, 0, 0, "v"\n'
     'window set "w", "ResizeTo", 400, 300\n',
     [(10, 10, RED), (159, 159, RED), (160, 160, None)], ""),
    ("layout h-center and v-center: it keeps to the middle",
     'layout "h-center v-center", "w"\nview 10,10 to 60,60, "v", "w"\ndraw set "BGColor", 255, 0, 0, "v"\n'
     'window set "w", "ResizeTo", 400, 300\n',
     [(60, 60, RED), (109, 109, RED), (59, 59, None), (110, 110, None)], ""),
    ("layout left, right and bottom: it stretches across and moves down; widgets made before keep theirs",
     'view 200,10 to 250,60, "old", "w"\ndraw set "BGColor", 0, 0, 255, "old"\n'
     'layout "left, right, bottom", "w"\nview 10,10 to 60,60, "v", "w"\ndraw set "BGColor", 255, 0, 0, "v"\n'
     'window set "w", "ResizeTo", 400, 300\n',
     [(10, 110, RED), (159, 159, RED), (10, 109, None), (160, 110, None), (300, 110, BLUE)], ""),
    ("standard layout: a tab view grows with the window, its pages with it",
     'tabview 10,10 to 110,110, "T", "One", "w"\ndraw set "BGColor", 255, 0, 0, "T1"\n'
     'window set "w", "ResizeTo", 400, 300\n',
     [(11, 208, RED), (208, 208, RED), (209, 209, None)], ""),
    ("a scrolled view moves with its scroll view when the window grows, and stays inside it",
     'view 10,10 to 110,110, "v", "w"\ndraw set "BGColor", 0, 255, 0, "v"\nscrollbar "sc", 3, "v"\n'
     'window set "w", "ResizeTo", 400, 300\n',
     [(115, 115, GREEN), (205, 205, GREEN), (109, 109, None), (60, 60, None)], ""),
    ("ten containers deep: tabs in split panes in stack pages",
     'p$ = "w"\nfor i = 1 to 10\n'
     '  tabview 0,0 to 280,180, "t" + str$(i), "A|B", p$\n'
     '  splitview 0,0 to 250,150, "s" + str$(i), 1, 0, "t" + str$(i) + "1"\n'
     '  p$ = "s" + str$(i) + "1"\nnext i\n'
     'draw set "BGColor", 0, 0, 255, p$\nprint p$, " ", tabview get "t10"\n',
     [], "s101 1\n"),
]

with tempfile.TemporaryDirectory() as work:
    for name, body, checks, stdout in PICTURES:
        code, out, err = run(HEAD + body + TAIL, work)
        if code != 0 or out != stdout or err:
            failures.append(f"{name}: status {code}, stdout {out!r}, stderr {err!r}")
            continue
        pixel = read_ppm(os.path.join(work, "w.ppm"))
        for x, y, colour in checks:
            # The window's root view is 300 wide and 200 high from (0, 0).
            got = pixel(x, y)
            if (colour is None and got in (RED, GREEN, BLUE)) or (colour is not None and got != colour):
                failures.append(f"{name}: pixel {x},{y} is {got}, expected {colour or 'no test colour'}")

# (program line, expected stderr message or None, expected stdout)
# Every program has a window "w" with a view "v", a tab view "T" (A, B), a
# split view "P" and a stack view "S" (2 pages); it prints "after" at its end.
SETUP = ('window open 0,0 to 300,300, "w", "T"\nview 0,0 to 50,50, "v", "w"\n'
         'tabview 60,0 to 200,100, "T", "A|B", "w"\nsplitview 0,100 to 200,200, "P", 1, 0, "w"\n'
         'stackview 200,200 to 300,300, "S", 2, "w"\nmenu "File", "Open", "o", "w"\n')
BAD = [
    ('menu set "File", "Open", "bogus", "w"', "Unknown option", ""),
    ('menu set "File", "Open", "bogus", "nowhere"', "Unknown option", ""),
    ('submenu set "File", "Sub", "Open", "strange", "w"', "Unknown option", ""),
    ('menu "File", "Open", "", "nowhere"', '"nowhere" is not of type VIEW', ""),
    ('submenu "File", "Sub", "x", "", "nowhere"', '"nowhere" is not of type VIEW', ""),
    ('menu set "File", 1, "nowhere"', '"nowhere" is not of type VIEW', ""),
    ('print popupmenu 1, 1, "a|b", "nowhere"', '"nowhere" is not of type VIEW', ""),
    ('submenu "File", "--", "x", "", "nowhere"', None, ""),
    # Offscreen nobody can choose from a pop-up menu: it answers "" at once.
    ('print "[", popupmenu 10, 10, "A|--|B", "w", "]"', None, "[]\n"),
    ('menu set "Nothing", "Open", "disable", "w" : menu set "File", "Nothing", "mark", "w"', None, ""),
    ('submenu set "File", "Nothing", 1, "w" : submenu set "Nothing", "Sub", "Open", "plain", "w"', None, ""),
    ('menu set "Nothing", 1, "v" : menu set "Nothing", "x", "enable", "v"', None, ""),
    ('tabview set "T", 0', "Invalid tab number", ""),
    ('tabview set "T", 3', "Invalid tab number", ""),
    ('tabview set "nothing", 1', '"nothing" is not of type TABVIEW', ""),
    ('tabview set "P", 1', '"P" is not of type TABVIEW', ""),
    ('print tabview get "nothing"', '"nothing" is not of type TABVIEW', ""),
    ('stackview 0,0 to 10,10, "S9", 1000, "w"', "Too many views!", ""),
    ('stackview 0,0 to 10,10, "S9", 1000, "nowhere"', "Too many views!", ""),
    ('stackview 0,0 to 10,10, "S9", 999, "w" : draw rect 1,1 to 5,5, "S9999"', None, ""),
    ('stackview set "nothing", 2 : stackview set "S", 5 : print stackview get "nothing"', None, "-1\n"),
    ('splitview set "P", "Position", 3', "Unknown option", ""),
    ('splitview set "P", "Minimum", 3, 4', "Unknown option", ""),
    ('splitview set "nothing", "Divider", 3', '"nothing" is not of type SPLITVIEW', ""),
    ('print splitview get "P", "foo"', "Unknown option", ""),
    ('scrollbar "sc", 0, "v"', "Unknown option", ""),
    ('scrollbar "sc", 1, "nothing"', '"nothing" is not of type VIEW', ""),
    ('scrollbar "sc", 1, "T1"', '"T1" is not of type VIEW', ""),
    ('scrollbar set "nothing", "Vertical Position", 1', '"nothing" is not of type SCROLLBAR', ""),
    ('scrollbar "sc", 2, "v" : print scrollbar get "sc", "Vertical"', "SCROLLBAR is not valid!", ""),
    ('scrollbar "sc", 1, "v" : scrollbar set "sc", "Horizontal Position", 3', "SCROLLBAR is not valid!", ""),
    ('scrollbar "sc", 2, "v" : scrollbar set "sc", "Range", 1, 2', "Unknown option", ""),
    ('scrollbar "sc", 2, "v" : scrollbar set "sc", "Horizontal", 1, 2', "Unknown option", ""),
    ('scrollbar "sc", 2, "v" : print scrollbar get "sc", "Up"', "Unknown option", ""),
    ('layout "all", "nothing"', '"nothing" is not of type VIEW', ""),
    ('tabview 0,0 to 9,9, "X", "", "w" : tabview set "X", 1 : print tabview get "X" : draw dot 1,1, "X1"', None,
     "1\n"),
    ('tabview 0,0 to 9,9, "X", "|||", "w" : tabview set "X", 2', "Invalid tab number", ""),
    ('tabview 0,0 to 9,9, "X", "|A||B|", "w" : tabview set "X", 2 : draw dot 1,1, "X2" : draw dot 1,1, "X3"',
     '"X3" is not of type VIEW', ""),
    ('x$ = "a" : for i = 1 to 16 : x$ = x$ + x$ : next i : print len(popupmenu 1, 1, x$, "nowhere")',
     '"nowhere" is not of type VIEW', ""),
    ('x$ = "Vertical" : for i = 1 to 20 : x$ = x$ + x$ : next i : scrollbar "sc", 1, "v" : '
     'scrollbar set "sc", x$ + " Range", 0, 9 : print scrollbar get "sc", x$', None, "0\n"),
]

with tempfile.TemporaryDirectory() as work:
    for line, message, stdout in BAD:
        code, out, err = run(SETUP + line + '\nprint "after"\nwindow close "w"\n', work)
        if message is None:
            ok = code == 0 and out == stdout + "after\n" and err == ""
        else:
            expected = (f"---Error in {os.path.join(work, 'case.orv')}, line 7: {message}\n"
                        "---Error: Program stopped due to an error ")
            ok = code == 255 and out == stdout and err == expected
        if not ok:
            failures.append(f"{line}: status {code}, stdout {out!r}, stderr {err!r}")

for failure in failures:
    print("FAIL:", failure)
sys.exit(1 if failures else 0)
