#!/usr/bin/env bash
# Controls under Xvfb, used as a user would: clicked, typed at and dragged
# with xdotool. The program prints the event texts it read; a button in the
# standard layout follows the window's bottom-right corner when it grows.
#   xvfb_controls.sh ORV
set -u
here=$(cd "$(dirname "$0")" && pwd)
orv=$1
. "$here/xvfb_lib.sh"
command -v Xvfb >/dev/null && command -v xdotool >/dev/null || exit 77

# Window coordinates: the window's top-left corner is at 50,50 on the screen.
click() { xdotool mousemove $((50 + $1)) $((50 + $2)) click 1 && sleep 0.15; }

start_xvfb 640x520

# Two small pictures for the picture check box: 20x20 red (on) and blue (off).
printf 'P3\n20 20\n255\n' >"$work/on.ppm"
printf 'P3\n20 20\n255\n' >"$work/off.ppm"
for _ in $(seq 400); do echo "255 0 0" >>"$work/on.ppm"; echo "0 0 255" >>"$work/off.ppm"; done

# The desktop's handler for links: records what it was asked to open.
mkdir "$work/bin"
printf '#!/bin/sh\necho "$@" >>"%s/opened"\n' "$work" >"$work/bin/xdg-open"
chmod +x "$work/bin/xdg-open"
(cd "$work" && PATH="$work/bin:$PATH" exec "$orv" "$here/xvfb_controls.orv") >"$work/out" 2>"$work/err" </dev/null &
pid=$!
wait_for 30 find_window OrvControls || fail "no window titled OrvControls"
sleep 0.5

click 60 25                      # the button
click 18 58                      # the check box: on ...
click 18 58                      # ... and off
click 18 108                     # the second radio button
click 18 88                      # the first again
click 263 64                     # the radio button in the other view
# Both stay selected: the other view's buttons are a group of their own.
import -window root "$work/shot.png" 2>/dev/null || fail "no screenshot"
shade() { /usr/bin/convert "$work/shot.png" -format "%[pixel:p{$((50 + $1)),$((50 + $2))}]" info:; }
[ "$(shade 17 90)" = "$(shade 263 64)" ] && [ "$(shade 17 90)" != "$(shade 17 110)" ] ||
    fail "radio buttons: one $(shade 17 90), two $(shade 17 110), three $(shade 263 64)"
click 160 60                     # the picture check box: on
click 165 97                     # the link label
click 300 22                     # into the text field
xdotool type --delay 20 "hi Jo" && xdotool key Return && sleep 0.15
click 300 132                    # into the field with hidden typing
xdotool type --delay 20 "s3cret" && xdotool key Return && sleep 0.15
# The slider's bar runs from x 17 to 292 in the window: 40% of it is 127.
xdotool mousemove 67 240 mousedown 1 && sleep 0.05
xdotool mousemove 120 240 && sleep 0.05 && xdotool mousemove 177 240 mouseup 1 && sleep 0.15
click 110 238                    # the red ramp of the colour control, at 100
# Bigger by 100 in each direction: the corner button moves with the corner.
click 445 370                    # nothing there yet
xdotool windowsize "$wid" 500 400 || fail "windowsize"
sleep 0.5
click 445 370                    # the corner button

wait_end
expected='b|cb:ON|cb:OFF|r2|r1|r3|pic:ON|tc:hi Jo|pw:s3cret|s:40|cc:100:0:0|corner|
40 100 hi Jo s3cret'
expect_output "$expected"
[ $status -eq 0 ] || fail "status $status"
wait_for 10 test -s "$work/opened" || fail "the link was not opened"
[ "$(cat "$work/opened")" = "https://example.org/orv?x=1" ] || fail "link opened as: $(cat "$work/opened")"
echo "xvfb_controls: ok"
