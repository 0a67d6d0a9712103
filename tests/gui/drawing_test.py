#!/usr/bin/env python3
"""Drawing programs run headless; the picture of each window, saved when the
program closes it (ORV_GUI_SNAPSHOT), is checked pixel by pixel. A second
table gives every drawing statement and function a view it cannot use.

    drawing_test.py ORV
"""
import os
import re
import subprocess
import sys
import tempfile

orv = sys.argv[1]
NOISE = re.compile(r"XDG_RUNTIME_DIR|propagateSizeHints|QStandardPaths")
GREY = (216, 216, 216)
BLACK = (0, 0, 0)
RED = (255, 0, 0)
GREEN = (0, 255, 0)
BLUE = (0, 0, 255)
WHITE = (255, 255, 255)
failures = []


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    # P6 <width> <height> <maxval> then the pixels
    fields = re.match(rb"P6\s+(\d+)\s+(\d+)\s+(\d+)\s", data)
    width, height = int(fields.group(1)), int(fields.group(2))
    pixels = data[fields.end():]
    return width, height, lambda x, y: tuple(pixels[3 * (y * width + x):3 * (y * width + x) + 3])


def near(a, b, tolerance):
    return all(abs(p - q) <= tolerance for p, q in zip(a, b))


# Window "w" is opened at the top of every program and closed at its end.
HEAD = 'window open 100,100 to 300,250, "w", "Drawing"\n'
TAIL = 'window close "w"\n'

# (name, program, checks, expected stdout)
# A check is ("at", x, y, colour[, tolerance]), ("some", x1, y1, x2, y2, colour)
# or ("none", x1, y1, x2, y2, colour): some or no pixel of the box has the colour.
PICTURES = [
    ("new view is grey, shapes are filled black", 'draw rect 10,10 to 20,20, "w"\n',
     [("at", 15, 15, BLACK), ("at", 5, 5, GREY), ("at", 20, 20, BLACK), ("at", 21, 21, GREY)], ""),
    ("outline mode", 'draw set 1, "HighSolidFill"\ndraw rect 30,10 to 50,30, "w"\ndraw circle 100,50,20, "w"\n',
     [("at", 30, 10, BLACK), ("at", 50, 30, BLACK), ("at", 40, 20, GREY), ("at", 100, 50, GREY), ("at", 80, 50, BLACK)],
     ""),
    ("filled circle, ellipse, line and dot",
     'draw circle 50,50,10, "w"\ndraw ellipse 120,50,30,5, "w"\ndraw line 0,100 to 199,100, "w"\n'
     'draw dot 5,120, "w"\n',
     [("at", 50, 50, BLACK), ("at", 50, 41, BLACK), ("at", 50, 38, GREY), ("at", 91, 50, BLACK), ("at", 120, 57, GREY),
      ("at", 0, 100, BLACK), ("at", 199, 100, BLACK), ("at", 100, 101, GREY), ("at", 5, 120, BLACK),
      ("at", 6, 120, GREY)], ""),
    ("curves: outline and filled",
     'draw set 1, "HighSolidFill"\ndraw curve 0,60, 0,0, 60,0, 60,60, "w"\n'
     'draw set 0, "HighSolidFill"\ndraw curve 100,60, 100,0, 160,0, 160,60, "w"\n',
     [("at", 0, 60, BLACK), ("at", 30, 40, GREY), ("at", 130, 40, BLACK), ("at", 130, 5, GREY)], ""),
    ("colours apply to what is drawn after them",
     'draw text 10,30, "XXXX", "w"\ndraw set "HighColor", 255,0,0, "w"\ndraw text 10,80, "XXXX", "w"\n'
     'draw set "LowColor", 0,0,255, "w"\ndraw set 0, "LowSolidFill"\ndraw rect 100,10 to 120,30, "w"\n',
     [("some", 5, 15, 60, 35, BLACK), ("none", 5, 15, 60, 35, RED), ("some", 5, 65, 60, 85, RED),
      ("none", 5, 65, 60, 85, BLACK), ("at", 110, 20, BLUE)], ""),
    ("background colour under the drawing",
     'draw rect 10,10 to 20,20, "w"\ndraw set "BGColor", 0,255,0, "w"\n',
     [("at", 15, 15, BLACK), ("at", 50, 50, GREEN)], ""),
    ("patterns aligned to the view's origin",
     'draw set "HighColor", 255,0,0, "w"\ndraw set "LowColor", 0,0,255, "w"\ndraw set 0, "CheckeredFill"\n'
     'draw rect 0,0 to 15,15, "w"\ndraw rect 33,0 to 40,7, "w"\n'
     'draw set 0, "255000255000255000255000"\ndraw rect 0,20 to 15,35, "w"\n'
     'draw set 0, "255255"\ndraw rect 20,20 to 35,35, "w"\n',
     [("at", 0, 0, RED), ("at", 1, 0, BLUE), ("at", 0, 1, BLUE), ("at", 33, 0, BLUE), ("at", 34, 0, RED),
      ("at", 0, 24, RED), ("at", 0, 25, BLUE), ("at", 7, 26, RED),
      ("at", 20, 24, RED), ("at", 20, 25, RED), ("at", 20, 26, BLUE), ("at", 20, 32, RED)], ""),
    ("pattern texts of any length draw without harm",
     'draw set 0, ""\ndraw rect 0,0 to 7,7, "w"\ndraw set 0, "1"\ndraw set 0, "abcdefghijklmnopqrstuvwxyz"\n'
     'draw set 0, "255" + left$("0123456789", 0)\ndraw rect 10,0 to 17,7, "w"\n'
     'p$ = "" : for i = 1 to 3000 : p$ = p$ + "999" : next i\ndraw set 0, p$\ndraw rect 20,0 to 27,7, "w"\n',
     # an empty text is the all-clear pattern: the low colour; "255" sets the top row only
     [("at", 3, 3, GREY), ("at", 10, 0, BLACK), ("at", 10, 1, GREY), ("some", 20, 0, 27, 7, BLACK)], ""),
    ("alpha blends; its value is clamped",
     'draw set "alpha", 128\ndraw set "HighColor", 255,0,0, "w"\ndraw rect 0,0 to 9,9, "w"\n'
     'draw set "alpha", 300\ndraw set "HighColor", 255,0,0, "w"\ndraw rect 20,0 to 29,9, "w"\n'
     'draw set "alpha", -5\ndraw set "HighColor", 0,0,0, "w"\ndraw rect 40,0 to 49,9, "w"\n',
     [("at", 5, 5, (235, 108, 108), 3), ("at", 25, 5, RED), ("at", 45, 5, GREY)], ""),
    ("draw flush empties the view and keeps the colours",
     'draw rect 10,10 to 20,20, "w"\ndraw set "HighColor", 0,255,0, "w"\ndraw flush "w"\n'
     'draw rect 50,10 to 60,20, "w"\n',
     [("at", 15, 15, GREY), ("at", 55, 15, GREEN)], ""),
    ("text in UTF-8, measured in its font",
     'draw text 10,40, "Grüße 東京", "w"\nprint draw get "Text-Width", "Grüße", "w" > draw get "Text-Width", "Gr", "w"\n'
     'h = draw get "Max-Text-Height", "w"\ndraw set "DejaVu Sans, Bold, 30", "w"\n'
     'print draw get "Max-Text-Height", "w" > 2 * h\nprint draw get "nothing", "w"\n'
     'draw text 10,100, "Big", "w"\n',
     # (no font here has the glyphs of 東京: only the Latin text is looked for)
     [("some", 10, 25, 60, 45, BLACK), ("none", 0, 50, 199, 65, BLACK),
      ("some", 10, 75, 60, 105, BLACK)], "1\n1\n0\n"),
    ("nested views and boxes",
     'view 50,50 to 150,120, "v", "w"\ndraw rect 0,0 to 10,10, "v"\ndraw set "BGColor", 0,0,255, "v"\n'
     'boxview 160,10 to 195,60, "b", "", 1, "w"\nview 5,5 to 20,20, "inbox", "b"\ndraw rect 0,0 to 3,3, "inbox"\n'
     'draw set "BGColor", 255,0,0, "b"\n',
     [("at", 55, 55, BLACK), ("at", 100, 100, BLUE), ("at", 45, 45, GREY), ("at", 160, 30, (152, 152, 152)),
      ("at", 166, 16, BLACK), ("at", 185, 45, RED), ("at", 170, 20, GREY)], ""),
    ("a view keeps its distance to the bottom-right corner of a growing window",
     'view 150,100 to 190,140, "corner", "w"\ndraw set "BGColor", 0,0,255, "corner"\n'
     'window set "w", "ResizeTo", 250,200\n',
     [("at", 220, 170, BLUE), ("at", 160, 110, GREY), ("at", 245, 195, GREY)], ""),
    ("images: at a point, in a rectangle, and by the rectangle rules",
     'print draw image 10,10, "tile.ppm", "w"\nprint draw image 20,20 to 23,23, "tile.ppm", "w"\n'
     'print draw image 30,30 to -1,33, "tile.ppm", "w"\nprint draw image 40,40 to 47,-1, "tile.ppm", "w"\n'
     'print draw image 99,99 to -1,-1, "tile.ppm", "w"\n',
     [("at", 10, 10, RED), ("at", 11, 10, GREEN), ("at", 11, 11, WHITE), ("at", 12, 12, GREY),
      ("at", 21, 21, RED), ("at", 22, 20, GREEN), ("at", 23, 23, WHITE), ("at", 24, 24, GREY),
      ("at", 31, 31, RED), ("at", 33, 33, WHITE), ("at", 34, 33, GREY),
      ("at", 43, 43, RED), ("at", 47, 47, WHITE), ("at", 47, 48, GREY), ("at", 48, 47, GREY),
      ("at", 0, 0, RED), ("at", 1, 1, WHITE)], "0\n0\n0\n0\n0\n"),
    ("images that cannot be read give their status and draw nothing",
     'print draw image 0,0, "missing.png", "w"\nprint draw image 0,0, ".", "w"\n'
     'print draw image 0,0, "notimage.png", "w"\nprint draw image 0,0, "empty.png", "w"\n'
     'print draw image 0,0 to 10,10, "truncated.png", "w"\nprint svg 0,0 to 10,10, "tile.ppm", "w"\n'
     'print draw image 0,0, "", "w"\n',
     [("none", 0, 0, 20, 20, BLACK)], "1\n1\n3\n3\n4\n2\n1\n"),
    ("a view too big to keep a picture of is painted from its list",
     'view -20000,-20000 to 20000,20000, "big", "w"\ndraw set "HighColor", 255,0,0, "big"\n'
     'draw rect 20010,20010 to 20020,20020, "big"\ndraw circle 20100,20050, 10, "big"\n',
     [("at", 15, 15, RED), ("at", 100, 50, RED), ("at", 30, 30, GREY)], ""),
    ("a one-pixel image keeps its side when the other is scaled",
     'print draw image 50,50 to -1,60, "dot.ppm", "w"\nprint draw image 60,50 to 70,-1, "dot.ppm", "w"\n',
     [("at", 50, 50, RED), ("at", 50, 60, RED), ("at", 51, 55, GREY), ("at", 60, 50, RED), ("at", 70, 50, RED),
      ("at", 65, 51, GREY)], "0\n0\n"),
    ("huge and binary texts are drawn, measured and used as names without harm",
     'a$ = "x"\nfor i = 1 to 20 : a$ = a$ + a$ : next i\ndraw text 10,10, a$, "w"\n'
     'b$ = ""\nfor i = 1 to 255 : b$ = b$ + chr$(i) : next i\ndraw text 10,40, b$, "w"\n'
     'print draw get "Text-Width", b$, "w" > 0\ndraw set b$, "w"\ndraw set 1, b$\n'
     'boxview 100,100 to 150,140, "box", b$, 7, "w"\nview 0,0 to 5,5, b$, "w"\ndraw dot 1,1, b$\n',
     [("some", 10, 0, 100, 12, BLACK)], "1\n"),
    ("absurd geometry draws what fits and never hangs",
     'inf = 10^400\nnan = inf - inf\ndraw line 0,0 to 1e9,1e9, "w"\ndraw circle 100,100, 1e9, "w"\n'
     'draw circle 10,10, -5, "w"\ndraw rect nan,nan to nan,nan, "w"\ndraw ellipse inf,-inf, nan, inf, "w"\n'
     'draw curve 0,0, 1e300,-1e300, nan,0, 5,5, "w"\ndraw text -1e15, 1e15, "far", "w"\n'
     'print draw image 1e9,1e9, "tile.ppm", "w"\nview -1e9,-1e9 to 1e9,1e9, "huge", "w"\n'
     'view nan,nan to nan,nan, "nanview", "w"\nview 10,10 to 5,5, "backwards", "w"\nprint "done"\n',
     [], "0\ndone\n"),
]

TILE = b"P6\n2 2\n255\n" + bytes([255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255])
FILES = {
    "tile.ppm": TILE,
    "dot.ppm": b"P6\n1 1\n255\n" + bytes([255, 0, 0]),
    "notimage.png": b"this is a text, not a picture\n" * 10,
    "empty.png": b"",
    # a PNG signature and the start of a header, then nothing
    "truncated.png": b"\x89PNG\r\n\x1a\n\x00\x00\x00\rIHDR\x00\x00\x01\x00",
}

# Every statement and function that names a drawing view, given one it cannot
# use: not registered, or a box view (which takes no drawing). Each stops the
# program at its line with the VIEW error, before the next line prints.
USES = [
    'draw text 1,1, "t", {v}', 'draw rect 1,1 to 2,2, {v}', 'draw flush {v}', 'draw set "DejaVu Sans,Book,12", {v}',
    'draw dot 1,1, {v}', 'draw line 1,1 to 2,2, {v}', 'draw circle 1,1,1, {v}', 'draw ellipse 1,1,1,1, {v}',
    'draw curve 1,1,2,2,3,3,4,4, {v}', 'view dropzone {v}', 'draw set "HighColor", 1,2,3, {v}',
    'a$ = mouse message$ {v}', 'a$ = keyboard message$({v})', 'a = ismousein({v})',
    'a = draw get "Text-Width", "x", {v}', 'a = draw get "Max-Text-Height", {v}', 'a = draw image 1,1, "tile.ppm", {v}',
    'a = draw image 1,1 to 2,2, "tile.ppm", {v}',
]
PLACES = ['view 1,1 to 5,5, "x", {v}', 'boxview 1,1 to 5,5, "x", "l", 1, {v}']


def run(name, program, work):
    path = os.path.join(work, name + ".orv")
    with open(path, "w", encoding="utf-8") as f:
        f.write(program)
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", ORV_GUI_SNAPSHOT=work, HOME=work)
    try:
        result = subprocess.run([orv, name + ".orv"], cwd=work, env=env, capture_output=True, timeout=60)
    except subprocess.TimeoutExpired:
        return None, "", "timed out"
    stderr = "".join(line for line in result.stderr.decode(errors="replace").splitlines(True)
                     if not NOISE.search(line))
    return result.returncode, result.stdout.decode(errors="replace"), stderr


def picture_case(index, name, body, checks, stdout, work):
    case = "picture%d" % index
    shot = os.path.join(work, "w.ppm")
    if os.path.exists(shot):
        os.remove(shot)
    status, out, err = run(case, HEAD + body + TAIL, work)
    if status != 0 or out != stdout or err:
        failures.append("%s: status %s, stdout %r (want %r), stderr %r" % (name, status, out, stdout, err))
        return
    width, height, pixel = read_ppm(shot)
    for check in checks:
        if check[0] == "at":
            x, y, want = check[1:4]
            tolerance = check[4] if len(check) > 4 else 0
            if not near(pixel(x, y), want, tolerance):
                failures.append("%s: pixel %d,%d is %s, want %s" % (name, x, y, pixel(x, y), want))
        else:
            x1, y1, x2, y2, want = check[1:]
            found = any(near(pixel(x, y), want, 40) for y in range(y1, y2 + 1) for x in range(x1, x2 + 1))
            if found != (check[0] == "some"):
                failures.append("%s: %s of %s in %d,%d to %d,%d" % (name, "none" if check[0] == "some" else "some",
                                                                    want, x1, y1, x2, y2))


def main():
    with tempfile.TemporaryDirectory() as work:
        for file, data in FILES.items():
            with open(os.path.join(work, file), "wb") as f:
                f.write(data)
        for index, (name, body, checks, stdout) in enumerate(PICTURES):
            picture_case(index, name, body, checks, stdout, work)
        for index, use in enumerate(USES + PLACES):
            for target, kind in (('"nosuch"', "unknown"), ('"b"', "box")):
                if kind == "box" and use in PLACES:
                    continue  # widgets may go into a box
                program = (HEAD + 'boxview 10,10 to 50,50, "b", "Box", 2, "w"\nprint "before"\n' +
                           use.format(v=target) + '\nprint "after"\n')
                status, out, err = run("use%d" % index, program, work)
                want = ('---Error in use%d.orv, line 4: %s is not of type VIEW\n'
                        '---Error: Program stopped due to an error \n' % (index, target))
                if status != 255 or out != "before\n" or err != want:
                    failures.append("%s on a %s view: status %s, stdout %r, stderr %r" % (use, kind, status, out, err))
        # Statements that need a window say so before any is open.
        status, out, err = run("nowindow", 'draw rect 1,1 to 2,2, "w"\nprint "after"\n', work)
        if status != 1 or out != "" or "Got no window to draw" not in err:
            failures.append("no window: status %s, stdout %r, stderr %r" % (status, out, err))
    for failure in failures:
        print("FAIL:", failure)
    print("drawing_test: %s" % ("ok" if not failures else "%d failures" % len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
