#!/usr/bin/env bash
# A real window under Xvfb, driven as a user would: found by its title, its
# geometry read and its pixels checked on a screenshot, clicked and typed at,
# and asked to close as a window manager asks. The program reports what
# message$ and its queries gave.
#   xvfb_windows.sh ORV        (starts an Xvfb of its own on a free display)
set -u
here=$(cd "$(dirname "$0")" && pwd)
orv=$1
. "$here/xvfb_lib.sh"

pixel() {  # colour of one screen pixel
    import -window root "$work/shot.png" 2>/dev/null || return 1
    /usr/bin/convert "$work/shot.png" -format "%[pixel:p{$1,$2}]" info: 2>/dev/null
}
is_red() { case $(pixel "$1" "$2") in "srgb(255,0,0)" | red) return 0 ;; *) return 1 ;; esac; }
is_blue() { case $(pixel "$1" "$2") in "srgb(0,0,255)" | blue) return 0 ;; *) return 1 ;; esac; }
is_black() { case $(pixel "$1" "$2") in "srgb(0,0,0)" | black) return 0 ;; *) return 1 ;; esac; }

geometry_is() {  # position and size of $wid as X reports them
    local g; g=$(xdotool getwindowgeometry "$wid" 2>/dev/null) || return 1
    [[ $g == *"Position: $1 "* && $g == *"Geometry: $2"* ]]
}

# The server picks a free display itself, so parallel runs never share one.
start_xvfb 640x480

"$orv" "$here/xvfb_windows.orv" >"$work/out" 2>"$work/err" </dev/null &
pid=$!

wait_for 30 find_window OrvXTest || fail "no window titled OrvXTest"
wait_for 10 geometry_is 100,120 200x150 || fail "geometry: $(xdotool getwindowgeometry "$wid")"
wait_for 10 is_red 200 195 || fail "window not painted red: $(pixel 200 195)"
is_black 20 20 || fail "outside the window: $(pixel 20 20)"

# Clicks and keys on a bare window make no event text of their own.
xdotool mousemove 150 150 click 1 || fail "click"
xdotool type --delay 5 "abc" || fail "type"
"$here/wm_close.py" "$wid" || fail "close request"

# Updates are off: the window keeps showing red although its colour changed.
wait_for 30 find_window Hidden || fail "title did not change to Hidden"
for _ in 1 2 3 4 5 6; do
    is_red 200 195 || fail "updates off, yet the window shows $(pixel 200 195)"
    sleep 0.05
done
"$here/wm_close.py" "$wid" || fail "second close request"

wait_for 30 find_window Renamed || fail "title did not change to Renamed"
wait_for 10 geometry_is 50,60 120x80 || fail "moved geometry: $(xdotool getwindowgeometry "$wid")"
wait_for 10 is_blue 100 100 || fail "moved window not blue: $(pixel 100 100)"
wait_for 10 is_black 250 250 || fail "old place still shows $(pixel 250 250)"
"$here/wm_close.py" "$wid" || fail "third close request"

wait_end
expected='first: w:_QuitRequested|
100 120 200 150
second: w:_QuitRequested|
third: w:_QuitRequested|
50 60 120 80
0'
expect_output "$expected"
[ $status -eq 0 ] || fail "status $status"
xdotool search --name '^Renamed$' >/dev/null 2>&1 && fail "window still there after the program ended"
echo "xvfb_windows: ok"
