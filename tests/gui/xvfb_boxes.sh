#!/usr/bin/env bash
# List, tree, drop and column boxes under Xvfb, used as a user would: rows
# clicked and double-clicked, a tree branch opened by its arrow, a drop box
# item chosen from its menu, column headers clicked to sort and dragged to
# move. The program prints the event texts it read and, at each "Snap", the
# order of the column box's rows.
#   xvfb_boxes.sh ORV
set -u
here=$(cd "$(dirname "$0")" && pwd)
orv=$1
. "$here/xvfb_lib.sh"
command -v Xvfb >/dev/null && command -v xdotool >/dev/null || exit 77

# Window coordinates: the window's top-left corner is at 50,50 on the screen.
click() { xdotool mousemove $((50 + $1)) $((50 + $2)) click 1 && sleep 0.2; }
double() { xdotool mousemove $((50 + $1)) $((50 + $2)) click --repeat 2 --delay 80 1 && sleep 0.2; }
drag() {
    xdotool mousemove $((50 + $1)) $((50 + $2)) mousedown 1 && sleep 0.1
    local x
    for x in $(seq $(($1 - 10)) -10 $3); do xdotool mousemove $((50 + x)) $((50 + $2)); sleep 0.01; done
    xdotool mousemove $((50 + $3)) $((50 + $2)) && sleep 0.1 && xdotool mouseup 1 && sleep 0.2
}

start_xvfb 700x520

"$orv" "$here/xvfb_boxes.orv" >"$work/out" 2>"$work/err" </dev/null &
pid=$!
wait_for 30 find_window OrvBoxes || fail "no window titled OrvBoxes"
sleep 0.5

# Rows are 14 pixels high; the list and the tree start at y 11.
click 60 32                      # list: row 2
double 60 46                     # list: row 3, twice
click 280 31                     # tree: Veg, below the collapsed Fruit: row 4 of the full list
click 210 17                     # tree: the arrow of Fruit opens it
click 280 45                     # tree: pear, now shown as the third row
double 280 59                    # tree: Veg, twice
click 510 21                     # drop box: its menu opens on "red" ...
xdotool key Down Down Return && sleep 0.2   # ... and "blue" is chosen
# Column box: the header at y 209, sections Name, Size and Fixed 100 pixels
# each from x 11; rows at y 225, 239 and 253.
click 60 209                     # sort by Name
click 445 65                     # snap: abc
drag 150 209 20                  # Size moved before Name
click 60 209                     # the first header is Size now: sort by it
click 445 65                     # snap: bca
drag 250 209 20                  # Fixed may not move: it stays third
click 250 209                    # the third header is still Fixed: sort by it
click 445 65                     # snap: bac (by Size again it would be acb)
click 100 225                    # column box: row 1
double 100 239                   # column box: row 2, twice
click 545 65                     # quit

wait_end
expected='l:_Select:2|l:_Select:3|l:_Invoke:3|t:_Select:4|t:_Select:3|t:_Select:4|t:_Invoke:4|d:blue|snap|snap|snap|c:_Select:1|c:_Select:2|c:_Invoke:2|quit|
abc bca bac '
expect_output "$expected"
[ $status -eq 0 ] || fail "status $status"
echo "xvfb_boxes: ok"
