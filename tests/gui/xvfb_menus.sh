#!/usr/bin/env bash
# Menus and containers under Xvfb, used as a user would: menu items chosen
# with the mouse and with their shortcuts, a radio-mode menu, a submenu that
# took a plain item's place, a menu bar in a view, a pop-up menu chosen from
# and dismissed (while its window is asked to close), a tab clicked, a split
# bar dragged and a scroll bar clicked.
#   xvfb_menus.sh ORV
set -u
here=$(cd "$(dirname "$0")" && pwd)
orv=$1
. "$here/xvfb_lib.sh"
command -v Xvfb >/dev/null && command -v xdotool >/dev/null || exit 77

# Window coordinates: the window's top-left corner is at 50,50 on the screen.
at() { xdotool mousemove $((50 + $1)) $((50 + $2)); }
click() { at "$1" "$2" && sleep 0.1 && xdotool click 1 && sleep 0.3; }

start_xvfb 640x480

"$orv" "$here/xvfb_menus.orv" >"$work/out" 2>"$work/err" </dev/null &
pid=$!
wait_for 30 find_window OrvMenus || fail "no window titled OrvMenus"
sleep 0.5
at 200 200 && xdotool click 1 && sleep 0.2   # the window takes the keys

# The menu bar's titles: File at the left, then Edit, then View.
click 15 9                       # open File
click 30 30                      # ... choose Open (the first item)
xdotool key ctrl+o && sleep 0.3  # Open by its shortcut
xdotool key ctrl+shift+p && sleep 0.3   # Edit > Paste > Plain by its shortcut
click 97 9                       # open View
click 110 30                     # ... Small
click 97 9
click 110 52                     # ... Large
click 57 9                       # open Edit
at 80 52 && sleep 0.8            # ... over Recent, once a plain item, now a submenu
click 200 51                     # ... a.txt
click 167 169                    # the menu Go of the view "pane"
click 197 190                    # ... Here
click 78 40                      # the tab "Two": second from the left
# The split bar starts at x 210 + 90 = 300; drag it 30 pixels to the left.
at 305 90 && xdotool mousedown 1 && sleep 0.1
at 290 90 && sleep 0.1 && at 275 90 && sleep 0.1 && xdotool mouseup 1 && sleep 0.3
# The scroll bar's lower part: one large step down.
click 118 235
click 345 270                    # the button: a pop-up menu ...
click 60 55                      # ... item B (A at y 31, a separator, B at y 55)
click 345 270                    # a pop-up menu again ...
"$here/wm_close.py" "$wid" || fail "close request"
sleep 0.3
xdotool key Escape && sleep 0.3  # ... dismissed
xdotool key ctrl+q

wait_end
[ $status -eq 0 ] || fail "status $status: $(cat "$work/err")"
expected='height 19
divider 90
w:File:Open|w:File:Open|w:Edit:Paste:Plain|w:View:Small|w:View:Large|w:Edit:Recent:a.txt|pane:Go:Here|[B][]w:_QuitRequested|w:File:Quit|
tab 2 divider 60 scroll 50'
expect_output "$expected"
echo "xvfb_menus: ok"
