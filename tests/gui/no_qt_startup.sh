#!/usr/bin/env bash
# A program without GUI statements loads no Qt at all; the first GUI
# statement loads the runtime module and a platform plugin.
set -u
orv=$1
fail=0
plain=$(LD_DEBUG=files "$orv" -execute 'print 1' 2>&1)
if [ "$(printf '%s\n' "$plain" | grep -v 'LD_DEBUG\|^ *[0-9]*:' )" != "1" ]; then
    echo "FAIL: print 1 printed: $plain"; fail=1
fi
if printf '%s\n' "$plain" | grep -E -q 'libQt6|liborvgui|platforms/'; then
    echo "FAIL: orv -execute 'print 1' loaded Qt:"
    printf '%s\n' "$plain" | grep -E 'libQt6|liborvgui|platforms/' | head -5
    fail=1
fi
gui=$(LD_DEBUG=files QT_QPA_PLATFORM=offscreen "$orv" -execute 'print window count : m$ = message$ : print "[", m$, "]"' 2>&1)
for want in liborvgui libQt6Widgets 'platforms/libqoffscreen'; do
    printf '%s\n' "$gui" | grep -q "$want" || { echo "FAIL: message\$ did not load $want"; fail=1; }
done
printf '%s\n' "$gui" | grep -q '^\[\]$' || { echo "FAIL: message\$ output: $gui" | head -5; fail=1; }
# No display (none set, or one that cannot be reached): offscreen, one note.
program='window open 0,0 to 10,10, "w", "t" : print window get "w", "width" : exit 0'
for display in "" ":987"; do
    err=$(env -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY DISPLAY="$display" "$orv" -infolevel note -execute "$program" 2>&1 >/dev/null)
    notes=$(printf '%s\n' "$err" | grep -c -- '---Note.*: no display available: windows are drawn offscreen')
    [ "$notes" = 1 ] || { echo "FAIL: DISPLAY='$display': $notes notes in: $err"; fail=1; }
    printf '%s\n' "$err" | grep -q 'qt\.qpa' && { echo "FAIL: DISPLAY='$display': Qt noise: $err"; fail=1; }
    out=$(env -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY DISPLAY="$display" "$orv" -execute "$program" 2>/dev/null)
    [ "$out" = 10 ] || { echo "FAIL: DISPLAY='$display': printed $out"; fail=1; }
done
[ $fail -eq 0 ] && echo "no_qt_startup: ok"
exit $fail
