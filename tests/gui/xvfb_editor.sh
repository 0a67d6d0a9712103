#!/usr/bin/env bash
# The text editor under Xvfb: the colours of chosen characters as drawn on
# the screen, then typing as a user would (auto-indent, Control with Left and
# Right, undo, tab), with the text and the changed flag read back.
#   xvfb_editor.sh ORV
set -u
here=$(cd "$(dirname "$0")" && pwd)
orv=$1
. "$here/xvfb_lib.sh"
command -v Xvfb >/dev/null && command -v xdotool >/dev/null && [ -x /usr/bin/convert ] || exit 77

click() { xdotool mousemove $((50 + $1)) $((50 + $2)) click 1 && sleep 0.15; }

start_xvfb 640x520

(cd "$work" && exec "$orv" "$here/xvfb_editor.orv") >"$work/out" 2>"$work/err" </dev/null &
pid=$!
wait_for 30 find_window OrvEditor || fail "no window titled OrvEditor"
wait_for 10 test -s "$work/metrics" || fail "no metrics: $(cat "$work/err")"
sleep 0.7
read -r width height unchanged <"$work/metrics"
[ "$unchanged" = 0 ] || fail "changed flag after set changed 0: $unchanged"
/usr/bin/convert x:root -crop 600x300+50+50 +repage -depth 8 "$work/shot.ppm" 2>/dev/null || fail "no screenshot"
[ -n "${KEEP_SHOT:-}" ] && cp "$work/shot.ppm" "$KEEP_SHOT"

# Character cells: the text starts 4 pixels in (the document's margin); a
# cell is width/13 wide (line 1 has 13 characters) and height high.
python3 - "$work/shot.ppm" "$width" "$height" <<'PY' || fail "colours on the screen"
import sys
data = open(sys.argv[1], "rb").read()
# P6 header: four fields, then one whitespace byte, then the pixels.
fields, at = [], 0
while len(fields) < 4:
    while data[at:at + 1].isspace():
        at += 1
    start = at
    while not data[at:at + 1].isspace():
        at += 1
    fields.append(data[start:at])
w, h = int(fields[1]), int(fields[2])
pixels = data[at + 1:]
cw, lh = float(sys.argv[2]) / 13, int(sys.argv[3])
def cells(line, first, last, left=0, top=0):
    x0, x1 = left + int(4 + first * cw), left + int(4 + (last + 1) * cw)
    y0, y1 = top + 4 + (line - 1) * lh, top + 4 + line * lh
    for y in range(y0, min(y1, h)):
        for x in range(x0, min(x1, w)):
            i = 3 * (y * w + x)
            yield pixels[i], pixels[i + 1], pixels[i + 2]
kinds = {
    "blue": lambda r, g, b: b > 150 and r < 90 and g < 90,
    "red": lambda r, g, b: r > 150 and g < 90 and b < 90,
    "purple": lambda r, g, b: r > 110 and b > 150 and g < 90,
    "dark": lambda r, g, b: r < 90 and g < 90 and b < 90,
    "green": lambda r, g, b: g > 150 and r < 90 and b < 90,
    "grey": lambda r, g, b: all(170 <= c <= 200 for c in (r, g, b)),
    "darker": lambda r, g, b: r < 130 and g < 130 and b < 130,
}
def has(kind, line, first, last, left=0, top=0):
    return any(kinds[kind](*p) for p in cells(line, first, last, left, top))
def r(kind, line, first, last):
    return has(kind, line, first, last, 300)
checks = [
    ("print is blue", has("blue", 1, 0, 4)),
    ("reprint is not coloured", not has("blue", 1, 6, 12) and has("dark", 1, 6, 12)),
    ("the 2 of 2print is not coloured", not has("blue", 2, 0, 0) and has("dark", 2, 0, 0)),
    ("print in 2print is blue", has("blue", 2, 1, 5)),
    ("goto is red", has("red", 2, 7, 10)),
    ("PRINT is blue", has("blue", 3, 0, 4)),
    ("= is purple", has("purple", 4, 1, 1)),
    ("x is not", not has("purple", 4, 0, 0) and has("dark", 4, 0, 0)),
    ("list 2 before list 1", r("red", 1, 0, 3) and not r("blue", 1, 0, 3)),
    ("x1 of x1y is not coloured", not r("green", 1, 5, 6) and r("dark", 1, 5, 6)),
    ("y of x1y is green", r("green", 1, 7, 7)),
    ("PRINT is not, case-sensitive", not r("blue", 2, 0, 4) and r("dark", 2, 0, 4)),
    ("print is blue, case-sensitive", r("blue", 2, 6, 10)),
    ("rem is grey", r("grey", 3, 0, 2) and not r("darker", 3, 0, 2)),
    ("a word added after the text colours nothing", not r("blue", 3, 4, 8) and r("dark", 3, 4, 8)),
    ("a colour changed recolours at once", has("green", 1, 0, 4, 300, 200) and not has("blue", 1, 0, 4, 300, 200)),
]
bad = [name for name, ok in checks if not ok]
if bad:
    print("wrong:", ", ".join(bad))
    sys.exit(1)
PY

# Typing on line 5 (the caret is there): auto-indent keeps the blanks; with
# Control, Left stops before the blank and Right after it.
click 200 140
xdotool key ctrl+End && sleep 0.1
xdotool type --delay 30 "  if a" && xdotool key Return && sleep 0.1
xdotool type --delay 30 "goto x" && sleep 0.1
xdotool key ctrl+Left && sleep 0.1 && xdotool type --delay 30 "Y" && sleep 0.1
xdotool key ctrl+Right && sleep 0.1 && xdotool type --delay 30 "Z" && sleep 0.1
xdotool key ctrl+z && sleep 0.1
xdotool key End Tab && xdotool type --delay 30 "q" && sleep 0.2
click 545 325                    # done

wait_end
expected=$(printf 'print reprint\n2print goto\nPRINT\nx=1\n  if a\n  gotoY x\tq\nchanged 1\nline 6')
expect_output "$expected"
[ $status -eq 0 ] || fail "status $status"
echo "xvfb_editor: ok"
