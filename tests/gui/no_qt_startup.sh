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
[ $fail -eq 0 ] && echo "no_qt_startup: ok"
exit $fail
