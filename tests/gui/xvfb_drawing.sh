#!/usr/bin/env bash
# Mouse and key polling in a drawing view under Xvfb, driven as a user would
# with xdotool: moving in, pressing and releasing buttons, holding keys with
# modifiers, moving out. The program (xvfb_drawing.orv) prints what it polled.
#   xvfb_drawing.sh ORV
set -u
here=$(cd "$(dirname "$0")" && pwd)
orv=$1
command -v xdotool >/dev/null && command -v Xvfb >/dev/null || { echo "xdotool or Xvfb missing"; exit 77; }
work=$(mktemp -d)
xpid=
pid=
trap '[ -n "$pid" ] && kill $pid 2>/dev/null; [ -n "$xpid" ] && kill $xpid 2>/dev/null; rm -rf "$work"' EXIT
fail() {
    echo "FAIL: $*"
    echo "--- output:"; cat "$work/out"; echo "--- stderr:"; cat "$work/err"
    exit 1
}
wait_for() {
    local limit=$1; shift
    local end=$((SECONDS + limit))
    until "$@"; do
        [ $SECONDS -ge $end ] && return 1
        sleep 0.05
    done
}
titled() { xdotool search --all --pid "$pid" --name "^$1\$" >/dev/null 2>&1; }
step() { wait_for 60 titled "$1" || fail "the program did not get to \"$1\""; }

Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xpid=$!
wait_for 20 test -s "$work/display" || fail "Xvfb did not start"
export DISPLAY=:$(cat "$work/display")
xdotool mousemove 5 5

"$orv" "$here/xvfb_drawing.orv" >"$work/out" 2>"$work/err" </dev/null &
pid=$!
step Ready
# The view's corner is at 150,150 on the screen: view point 10,20 is 160,170.
xdotool mousemove 160 170
step In
xdotool mousedown 1
step Down
xdotool mouseup 1
step Up
xdotool mousedown 3
step Right
xdotool mouseup 3
# The click gave the view the keyboard focus.
xdotool keydown shift keydown Left
step Key
xdotool keyup Left keyup shift
step Released
# A typed character stands alone, without the shift that made it.
xdotool keydown shift keydown a
step Key2
xdotool keyup a keyup shift
step Released2
xdotool keydown ctrl keydown alt keydown super keydown shift keydown Next
step Key3
xdotool keyup Next keyup shift keyup super keyup alt keyup ctrl
step Released3
xdotool keydown Tab
step Key4
xdotool keyup Tab
xdotool mousemove 20 20

for _ in $(seq 400); do kill -0 $pid 2>/dev/null || break; sleep 0.05; done
kill -0 $pid 2>/dev/null && fail "program did not end"
wait $pid
status=$?
pid=
expected='before: 0 0:0:0:0:0
in: 10:20:0:0:0
left down: 10:20:1:0:0
released: 10:20:0:0:0
right down: 10:20:0:0:1
key: shift-left
key: A
key: ctrl-command-option-shift-pagedown (34 bytes)
key: tab
out: 0'
[ "$(cat "$work/out")" = "$expected" ] || fail "output differs"
[ $status -eq 0 ] || fail "status $status"
echo "xvfb_drawing: ok"
