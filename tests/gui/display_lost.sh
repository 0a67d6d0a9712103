#!/usr/bin/env bash
# The X server goes away under a running program: it is not ended by Qt but
# sees one quit request, its later GUI calls return at once, and it ends
# with its own exit status.
set -u
here=$(cd "$(dirname "$0")" && pwd)
orv=$1
. "$here/xvfb_lib.sh"
start_xvfb 640x480
"$orv" "$here/display_lost.orv" >"$work/out" 2>"$work/err" </dev/null &
pid=$!
found=
for _ in $(seq 600); do
    xdotool search --name '^Lost$' >/dev/null 2>&1 && { found=1; break; }
    sleep 0.05
done
[ -n "$found" ] || fail "no window titled Lost"
kill $xpid
wait $xpid 2>/dev/null
xpid=
wait_end
[ "$(cat "$work/out")" = 'got _QuitRequested|
-1
1
[]' ] || fail "output: $(cat "$work/out" "$work/err")"
[ $status -eq 4 ] || fail "status $status: $(cat "$work/err")"
echo "display_lost: ok"
