#!/usr/bin/env bash
# Tooltips under Xvfb: the pointer rests on a button, the tip appears, and
# a screenshot shows it in its colours (the default light yellow, then the
# program's own blue).
#   xvfb_tooltip.sh ORV
set -u
orv=$1
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
xpid=
pid=
trap '[ -n "$pid" ] && kill $pid 2>/dev/null; [ -n "$xpid" ] && kill $xpid 2>/dev/null; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; cat "$work/err" 2>/dev/null; exit 1; }
command -v Xvfb >/dev/null && command -v xdotool >/dev/null && [ -x /usr/bin/import ] || exit 77

wait_for() {
    local limit=$1; shift
    local end=$((SECONDS + limit))
    until "$@"; do
        [ $SECONDS -ge $end ] && return 1
        sleep 0.05
    done
}
said() { grep -q "$1" "$work/out"; }
# How many pixels of the screen have the colour R G B.
count() {
    /usr/bin/import -display "$DISPLAY" -window root -depth 8 "$work/shot.ppm" 2>/dev/null || return 1
    python3 - "$work/shot.ppm" "$@" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
magic, size, depth, pixels = data.split(b"\n", 3)
want = bytes(int(v) for v in sys.argv[2:5])
print(sum(1 for i in range(0, len(pixels) - 2, 3) if pixels[i:i + 3] == want))
PY
}
tip_shown() { [ "$(count "$@")" -gt 200 ]; }

Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xpid=$!
wait_for 20 test -s "$work/display" || fail "Xvfb did not start"
export DISPLAY=:$(cat "$work/display")

for colours in "default 255 255 130" "blue 0 0 255"; do
    set -- $colours
    "$orv" "$here/xvfb_tooltip.orv" "$1" >"$work/out" 2>"$work/err" </dev/null &
    pid=$!
    wait_for 30 said ready || fail "$1: the program did not start"
    sleep 0.5
    [ "$(count $2 $3 $4)" -lt 50 ] || fail "$1: a tip before hovering"
    xdotool mousemove 100 80 && sleep 0.1 && xdotool mousemove 101 81
    wait_for 10 tip_shown $2 $3 $4 || fail "$1: no tip in $2,$3,$4 after hovering ($(count $2 $3 $4) pixels)"
    xdotool click 1
    wait $pid
    status=$?
    pid=
    [ $status -eq 0 ] || fail "$1: status $status"
    xdotool mousemove 600 450
done
echo ok
