#!/usr/bin/env bash
# The file browser (examples/file-browser.orv) on a private X server, over a
# folder made here with fixed sizes and dates: its first picture is compared
# with the stored one (at most 1% of the pixels may differ by more than a
# small tolerance); then a folder is chosen in the tree and a file in it
# double-clicked, whose path the program prints; a close request ends it.
#   browser_screenshot.sh ORV [NEW.png]   (a second argument keeps the new shot)
set -u
here=$(cd "$(dirname "$0")" && pwd)
orv=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
keep=${2:-}
. "$here/xvfb_lib.sh"
command -v Xvfb >/dev/null && command -v xdotool >/dev/null && command -v import >/dev/null || exit 77
[ -x /usr/bin/compare ] || exit 77

# Window coordinates: the window's top-left corner is at 100,100 on the screen.
click() { xdotool mousemove $((100 + $1)) $((100 + $2)) click 1 && sleep 0.3; }
double() { xdotool mousemove $((100 + $1)) $((100 + $2)) click --repeat 2 --delay 80 1 && sleep 0.3; }

mkdir -p "$work/tree/docs/guide" "$work/tree/src" "$work/tree/it's here"
head -c 1234 /dev/zero >"$work/tree/docs/notes.txt"
head -c 100 /dev/zero >"$work/tree/readme.md"
head -c 5000 /dev/zero >"$work/tree/src/main.c"
find "$work/tree" -exec touch -d "2026-01-02 03:04" {} +

start_xvfb 800x600

(cd "$work" && exec "$orv" "$here/../../examples/file-browser.orv" tree) >"$work/out" 2>"$work/err" </dev/null &
pid=$!
wait_for 30 find_window "Files: tree" || fail "no browser window: $(cat "$work/out" "$work/err")"
sleep 1
import -window "$wid" "$work/shot.png" 2>/dev/null || fail "no screenshot"
[ -n "$keep" ] && cp "$work/shot.png" "$keep"
size=$(/usr/bin/convert "$work/shot.png" -format '%wx%h' info:)
[ "$size" = 640x400 ] || fail "screenshot is $size"
differ=$(/usr/bin/compare -metric AE -fuzz 8% "$here/file-browser.png" "$work/shot.png" null: 2>&1)
[ "${differ%%.*}" -le $((640 * 400 / 100)) ] 2>/dev/null || fail "$differ pixels differ from the stored picture"

# The tree: tree, docs, it's here, src (14 pixels a row from y 11); the
# files: a header, then 18 pixels a row.
click 60 46                      # the folder "it's here": empty
double 300 38                    # nothing there to invoke
click 60 32                      # docs: guide, notes.txt
double 300 56                    # notes.txt
click 560 19                     # sort by Modified (all alike: the order stays)
click 470 19                     # sort by Size: numbers first, the folder's empty size last
double 300 38                    # the first row is now notes.txt (1234 bytes)

"$here/wm_close.py" "$wid" || fail "close request"
wait_end
[ $status -eq 0 ] || fail "status $status: $(cat "$work/err")"
expected='tree/docs/notes.txt
tree/docs/notes.txt'
[ "$(cat "$work/out")" = "$expected" ] || fail "output: $(cat "$work/out") $(cat "$work/err")"
echo "browser_screenshot: ok"
